// SPDX-License-Identifier: GPL-3.0-or-later
#include "PrivateFolder.h"

#include "Platform.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int openFolder(const QByteArray &path)
{
    return ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

} // namespace

PrivateFolder::~PrivateFolder()
{
    remove();
}

bool PrivateFolder::create(const QString &parent, const QString &prefix, const QString &fileName)
{
    QByteArray name = QFile::encodeName(QDir(parent).filePath(prefix + QStringLiteral("XXXXXX")));
    // mkdtemp makes it 0700, whatever the umask.
    if (::mkdtemp(name.data()) == nullptr) {
        m_error = QCoreApplication::translate("PrivateFolder", "Cannot create a file in %1: %2")
                      .arg(QDir::toNativeSeparators(parent), Platform::lastErrorText());
        return false;
    }
    m_fd = openFolder(name);
    const QByteArray file = QFile::encodeName(fileName);
    const int fd =
        m_fd < 0 ? -1
                 : ::openat(m_fd, file.constData(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
    struct stat status {};
    if (fd < 0 || ::flock(m_fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &status) != 0) {
        m_error = QCoreApplication::translate("PrivateFolder", "Cannot create a file in %1: %2")
                      .arg(QDir::toNativeSeparators(parent), Platform::lastErrorText());
        if (fd >= 0)
            ::close(fd);
        if (m_fd >= 0)
            ::unlinkat(m_fd, file.constData(), 0);
        ::rmdir(name.constData());
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
        return false;
    }
    m_fileFd = fd;
    m_path = QFile::decodeName(name);
    m_fileName = fileName;
    m_device = status.st_dev;
    m_inode = status.st_ino;
    return true;
}

QString PrivateFolder::currentPath() const
{
    if (m_fd < 0)
        return {};
    // The kernel follows the folder wherever it was renamed to.
    char target[4096];
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(m_fd);
    const ssize_t length = ::readlink(link.constData(), target, sizeof target - 1);
    if (length <= 0)
        return m_path;
    const QString path = QFile::decodeName(QByteArray(target, length));
    return path.endsWith(QLatin1String(" (deleted)")) ? QString() : path;
}

bool PrivateFolder::openFile(QFile &file)
{
    const int fd = m_fd < 0 ? -1
                            : ::openat(m_fd, QFile::encodeName(m_fileName).constData(),
                                       O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        m_error = errno == ELOOP ? QCoreApplication::translate(
                      "PrivateFolder", "it is no longer the file created for it")
                                 : Platform::lastErrorText();
        return false;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || quint64(status.st_dev) != m_device
        || quint64(status.st_ino) != m_inode) {
        ::close(fd);
        m_error =
            QCoreApplication::translate("PrivateFolder", "it is no longer the file created for it");
        return false;
    }
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        m_error = file.errorString();
        return false;
    }
    return true;
}

bool PrivateFolder::moveFileTo(const QString &path)
{
    if (m_fd >= 0
        && ::renameat(m_fd, QFile::encodeName(m_fileName).constData(), AT_FDCWD,
                      QFile::encodeName(path).constData())
               == 0)
        return true;
    m_error = Platform::lastErrorText();
    return false;
}

void PrivateFolder::remove()
{
    if (m_fd < 0)
        return;
    ::unlinkat(m_fd, QFile::encodeName(m_fileName).constData(), 0);
    if (const QString path = currentPath(); !path.isEmpty())
        ::rmdir(QFile::encodeName(path).constData());
    ::close(m_fileFd);
    ::close(m_fd);
    m_fd = m_fileFd = -1;
}

void PrivateFolder::removeAbandoned(const QString &parent, const QString &prefix,
                                    const QString &fileName)
{
    const QByteArray folder = QFile::encodeName(parent);
    DIR *entries = ::opendir(folder.constData());
    if (!entries)
        return;
    const QByteArray start = QFile::encodeName(prefix);
    const QByteArray file = QFile::encodeName(fileName);
    while (const dirent *entry = ::readdir(entries)) {
        const QByteArray name(entry->d_name);
        if (!name.startsWith(start) || name.size() != start.size() + 6)
            continue;
        const QByteArray path = folder + '/' + name;
        const int fd = openFolder(path);
        if (fd < 0)
            continue;
        struct stat status {};
        // A lock that can be taken belongs to no living process; a folder of
        // another user, or one holding anything else, is not ours to remove.
        if (::fstat(fd, &status) == 0 && status.st_uid == ::geteuid()
            && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            ::unlinkat(fd, file.constData(), 0);
            ::rmdir(path.constData());
        }
        ::close(fd);
    }
    ::closedir(entries);
}
