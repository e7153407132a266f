// SPDX-License-Identifier: GPL-3.0-or-later
#include "PrivateFolder.h"

#include "Child.h"
#include "Errors.h"
#include "Files.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// The name a folder has until it is locked.
const QByteArray Unlocked = "new-";
// mkdtemp needs at least six X at the end of its template; isFolderName() counts on the same
// length.
constexpr int RandomLength = 6;
constexpr int Attempts = 100;

// What one attempt at making the folder may meet and try again after: a
// name taken, or a sweep that removed a folder not yet locked.
bool worthAnotherAttempt(int error)
{
    // ENOTEMPTY comes from the plain rename when a folder with entries has the name, EWOULDBLOCK
    // from flock when another handle holds the lock.
    return error == EEXIST || error == ENOTEMPTY || error == ENOENT || error == EWOULDBLOCK;
}

} // namespace

PrivateFolder::~PrivateFolder()
{
    remove();
}

bool PrivateFolder::fail()
{
    // Reads errno as it stands, so no call that may change it can come between the failure and
    // this one.
    m_error = errno;
    return false;
}

bool PrivateFolder::isFolderName(const QByteArray &name, const QByteArray &prefix)
{
    if (!name.startsWith(prefix))
        return false;
    const qsizetype rest = name.size() - prefix.size();
    // Only lengths and the marker are compared, not the random characters: after the prefix come 6
    // bytes for a locked folder, or 4 + 6 = 10 beginning with "new-" for one not yet locked.
    return rest == RandomLength
           || (rest == Unlocked.size() + RandomLength
               && name.mid(prefix.size()).startsWith(Unlocked));
}

bool PrivateFolder::create(const QString &parent, const QString &prefix, const QString &fileName)
{
    m_fileName = fileName;
    const QByteArray base = QFile::encodeName(QDir(parent).filePath(prefix));
    const QByteArray file = QFile::encodeName(fileName);
    for (int attempt = 0; attempt < Attempts; ++attempt) {
        // mkdtemp writes the random characters over the X in place, so made then holds the real
        // name and its last six bytes are reused for the final one.
        QByteArray made = base + Unlocked + QByteArray(RandomLength, 'X');
        // mkdtemp makes it 0700, whatever the umask.
        if (::mkdtemp(made.data()) == nullptr)
            return fail();
        m_folder = Platform::openFolder(QFile::decodeName(made));
        if (m_folder.isValid() && ::flock(m_folder.get(), LOCK_EX | LOCK_NB) == 0)
            m_file = Platform::createIn(m_folder.get(), fileName, 0666);
        // Saved before the cleanup below, whose calls may overwrite it.
        int error = errno;
        if (m_file.isValid()) {
            const Platform::FileStatus status = Platform::fileStatus(m_file.get());
            const QByteArray named = base + made.right(RandomLength);
            // The lock is held and the file exists by now, so the final name never shows a folder
            // without them. With random part Ab12Cd, "new-Ab12Cd" after the prefix becomes
            // "Ab12Cd".
            if (::renameat2(AT_FDCWD, made.constData(), AT_FDCWD, named.constData(),
                            RENAME_NOREPLACE)
                    == 0
                // A file system that cannot promise not to replace: the name is
                // random, and only an empty folder would be replaced.
                || (errno == EINVAL && ::rename(made.constData(), named.constData()) == 0)) {
                m_path = QFile::decodeName(named);
                m_device = status.device;
                m_inode = status.inode;
                return true;
            }
            error = errno;
        }
        // rmdir takes only an empty folder, so the file goes first; the handles close last, and
        // the lock is held until then.
        if (m_folder.isValid())
            ::unlinkat(m_folder.get(), file.constData(), 0);
        ::rmdir(made.constData());
        m_file.reset();
        m_folder.reset();
        // Put back for fail(), both here and after the last attempt, where the loop ends with this
        // value.
        errno = error;
        if (!worthAnotherAttempt(error))
            return fail();
    }
    return fail();
}

QString PrivateFolder::currentPath() const
{
    if (!m_folder.isValid())
        return {};
    // The kernel follows the folder wherever it was renamed to.
    char target[4096];
    const QByteArray link = QFile::encodeName(Platform::handlePath(m_folder.get()));
    // readlink adds no terminating NUL, so the length it returns marks the end of the text.
    const ssize_t length = ::readlink(link.constData(), target, sizeof target - 1);
    if (length <= 0)
        return m_path;
    const QString path = QFile::decodeName(QByteArray(target, length));
    return path.endsWith(QLatin1String(" (deleted)")) ? QString() : path;
}

int PrivateFolder::tryName(const QString &name)
{
    const Platform::Handle probe = Platform::createIn(m_folder.get(), name, 0600);
    // A name already present shows that the file system can hold it, and that entry is left alone.
    if (!probe.isValid())
        return errno == EEXIST ? 0 : errno;
    Platform::removeIn(m_folder.get(), name);
    return 0;
}

QString PrivateFolder::name() const
{
    return QFileInfo(m_path).fileName();
}

bool PrivateFolder::holdsFile()
{
    struct stat status {};
    if (::fstatat(m_folder.get(), QFile::encodeName(m_fileName).constData(), &status,
                  AT_SYMLINK_NOFOLLOW)
        != 0) {
        m_error = errno;
        return false;
    }
    // An inode number is unique only within its device, so both must match.
    if (!S_ISREG(status.st_mode) || status.st_dev != m_device || status.st_ino != m_inode) {
        m_error = NotTheFileCreated;
        return false;
    }
    return true;
}

bool PrivateFolder::openFile(QFile &file)
{
    const int fd = ::openat(m_folder.get(), QFile::encodeName(m_fileName).constData(),
                            O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // With O_NOFOLLOW, a symbolic link in the file's place fails with ELOOP.
        m_error = errno == ELOOP ? NotTheFileCreated : errno;
        return false;
    }
    // Checked on the open descriptor, so a name changed after the open cannot alter which file is
    // judged.
    const Platform::FileStatus status = Platform::fileStatus(fd);
    if (status.kind != Platform::FileKind::Regular || status.device != m_device
        || status.inode != m_inode) {
        ::close(fd);
        m_error = NotTheFileCreated;
        return false;
    }
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        m_error = EBADF;
        return false;
    }
    return true;
}

bool PrivateFolder::moveFileTo(int folder, const QString &name)
{
    // A rename keeps the inode, so fileHandle() still writes to the same file; across file systems
    // it fails with EXDEV.
    if (::renameat(m_folder.get(), QFile::encodeName(m_fileName).constData(), folder,
                   QFile::encodeName(name).constData())
        == 0)
        return true;
    return fail();
}

bool PrivateFolder::removeFolder(Platform::Handle *emptied)
{
    if (!m_folder.isValid())
        return false;
    // Asked while the handle is open, since the path is found through it and is empty once the
    // folder is gone.
    const QString path = currentPath();
    bool removed = false;
    // No one else can put anything here: what it holds is ours.
    if (!m_kept && !path.isEmpty()) {
        Platform::removeFilesIn(m_folder.get());
        removed = ::rmdir(QFile::encodeName(path).constData()) == 0;
    }
    m_file.reset();
    // The lock belongs to the open handle and moves with it, also when the folder was kept or
    // rmdir failed. Either way m_folder ends invalid, so a later call, such as the destructor's,
    // does nothing.
    if (emptied)
        *emptied = std::move(m_folder);
    m_folder.reset();
    return removed;
}

void PrivateFolder::remove()
{
    // Taken first, as removeFolder() gives up the handle that tells where the folder is, and its
    // parent is needed afterwards.
    const QString path = currentPath();
    if (!removeFolder())
        return;
    const Platform::Handle parent = Platform::openFolder(QFileInfo(path).path());
    if (parent.isValid())
        Platform::syncFile(parent.get());
}
