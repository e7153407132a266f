// SPDX-License-Identifier: GPL-3.0-or-later
#include "PrivateFolder.h"

#include "Child.h"
#include "Errors.h"
#include "Files.h"
#include "Rewrite.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The name a folder has until it is locked: one the sweep passes over.
const QByteArray Unlocked = "new-";
constexpr int RandomLength = 6;
constexpr int Attempts = 100;

// Whether a folder holds nothing but regular files of that name, if any.
bool holdsOnly(int folder, const QByteArray &fileName)
{
    DIR *entries = ::fdopendir(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
    if (!entries)
        return false;
    bool only = true;
    while (const dirent *entry = ::readdir(entries)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        struct stat status {};
        if (name != fileName || ::fstatat(folder, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0
            || !S_ISREG(status.st_mode))
            only = false;
    }
    ::closedir(entries);
    return only;
}

// Writes a folder's entries to the disk once one is gone, so that a power cut
// does not bring it back.
void syncParentOf(const QString &path)
{
    const Platform::Handle parent = Platform::openFolder(QFileInfo(path).path());
    if (parent.isValid())
        Platform::syncFile(parent.get());
}

} // namespace

PrivateFolder::~PrivateFolder()
{
    remove();
}

bool PrivateFolder::fail()
{
    m_error = errno;
    return false;
}

bool PrivateFolder::create(const QString &parent, const QString &prefix, const QString &fileName,
                           const QString &copyName)
{
    m_fileName = fileName;
    m_copyName = copyName;
    const QByteArray base = QFile::encodeName(QDir(parent).filePath(prefix));
    const QByteArray file = QFile::encodeName(fileName);
    for (int attempt = 0; attempt < Attempts; ++attempt) {
        QByteArray made = base + Unlocked + QByteArray(RandomLength, 'X');
        // mkdtemp makes it 0700, whatever the umask.
        if (::mkdtemp(made.data()) == nullptr)
            return fail();
        m_folder = Platform::openFolder(QFile::decodeName(made));
        if (m_folder.isValid() && ::flock(m_folder.get(), LOCK_EX | LOCK_NB) == 0)
            m_file = Platform::createIn(m_folder.get(), fileName, 0666);
        int error = errno;
        if (m_file.isValid()) {
            const Platform::FileStatus status = Platform::fileStatus(m_file.get());
            const QByteArray named = base + made.right(RandomLength);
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
        if (m_folder.isValid())
            ::unlinkat(m_folder.get(), file.constData(), 0);
        ::rmdir(made.constData());
        m_file.reset();
        m_folder.reset();
        errno = error;
        if (error != EEXIST && error != ENOTEMPTY)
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
    const ssize_t length = ::readlink(link.constData(), target, sizeof target - 1);
    if (length <= 0)
        return m_path;
    const QString path = QFile::decodeName(QByteArray(target, length));
    return path.endsWith(QLatin1String(" (deleted)")) ? QString() : path;
}

int PrivateFolder::tryName(const QString &name)
{
    const Platform::Handle probe = Platform::createIn(m_folder.get(), name, 0600);
    if (!probe.isValid())
        return errno == EEXIST ? 0 : errno;
    Platform::removeIn(m_folder.get(), name);
    return 0;
}

bool PrivateFolder::openFile(QFile &file)
{
    const int fd = ::openat(m_folder.get(), QFile::encodeName(m_fileName).constData(),
                            O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        m_error = errno == ELOOP ? NotTheFileCreated : errno;
        return false;
    }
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
    if (::renameat(m_folder.get(), QFile::encodeName(m_fileName).constData(), folder,
                   QFile::encodeName(name).constData())
        == 0)
        return true;
    return fail();
}

bool PrivateFolder::keepCopy(int fd)
{
    m_copy = Platform::createIn(m_folder.get(), m_copyName, 0600);
    if (m_copy.isValid() && Platform::overwrite(m_copy.get(), fd)
        && Platform::syncFile(m_folder.get()))
        return true;
    fail();
    dropCopy();
    errno = m_error;
    return false;
}

void PrivateFolder::dropCopy()
{
    if (!m_copy.isValid())
        return;
    Platform::removeIn(m_folder.get(), m_copyName);
    m_copy.reset();
}

void PrivateFolder::remove()
{
    if (!m_folder.isValid())
        return;
    Platform::removeIn(m_folder.get(), m_fileName);
    // A copy still held is wanted: the folder stays with it, unlocked, and no
    // sweep takes it.
    const QString path = currentPath();
    if (!m_copy.isValid() && !path.isEmpty() && ::rmdir(QFile::encodeName(path).constData()) == 0)
        syncParentOf(path);
    m_copy.reset();
    m_file.reset();
    m_folder.reset();
}

void PrivateFolder::removeAbandoned(const QString &parent, const QString &prefix,
                                    const QString &fileName)
{
    DIR *entries = ::opendir(QFile::encodeName(parent).constData());
    if (!entries)
        return;
    const int parentFd = ::dirfd(entries);
    // A folder's link count is two plus its subfolders where the file system
    // keeps it: with none there is nothing to remove, and a folder of
    // thousands of files is not read through on every run.
    if (Platform::fileStatus(parentFd).links == 2) {
        ::closedir(entries);
        return;
    }
    const QByteArray start = QFile::encodeName(prefix);
    const QByteArray file = QFile::encodeName(fileName);
    bool removed = false;
    while (const dirent *entry = ::readdir(entries)) {
        const QByteArray name(entry->d_name);
        if (!name.startsWith(start) || name.size() != start.size() + RandomLength)
            continue;
        const Platform::Handle folder(
            ::openat(parentFd, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        const Platform::FileStatus status = Platform::fileStatus(folder.get());
        // A lock that can be taken belongs to no living process; a folder of
        // another user, of other permissions, or holding anything else is not
        // ours to remove.
        if (!status.exists() || status.owner != Platform::userId() || status.mode != 0700
            || ::flock(folder.get(), LOCK_EX | LOCK_NB) != 0 || !holdsOnly(folder.get(), file))
            continue;
        ::unlinkat(folder.get(), file.constData(), 0);
        if (::unlinkat(parentFd, entry->d_name, AT_REMOVEDIR) == 0)
            removed = true;
    }
    if (removed)
        Platform::syncFile(parentFd);
    ::closedir(entries);
}
