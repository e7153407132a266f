// SPDX-License-Identifier: GPL-3.0-or-later
#include "Platform.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

QString currentDirectory()
{
    // getcwd rather than QDir, which turns a vanished directory into "".
    std::string buffer(4096, '\0');
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE)
            throw std::runtime_error(
                QCoreApplication::translate("Platform", "The current directory cannot be read: %1")
                    .arg(lastErrorText())
                    .toStdString());
        buffer.resize(buffer.size() * 2);
    }
    return QFile::decodeName(buffer.c_str());
}

bool setCurrentDirectory(const QString &path)
{
    return !path.isEmpty() && ::chdir(QFile::encodeName(path).constData()) == 0;
}

bool sameFile(const QString &first, const QString &second)
{
    if (first == second)
        return true;
    const FileStatus a = fileStatus(first);
    const FileStatus b = fileStatus(second);
    return a.exists && b.exists && a.device == b.device && a.inode == b.inode;
}

namespace {

FileStatus statusOf(const struct stat &status)
{
    FileStatus file;
    file.exists = true;
    file.regular = S_ISREG(status.st_mode);
    if (S_ISDIR(status.st_mode))
        file.kind = QCoreApplication::translate("Platform", "a folder");
    else if (S_ISFIFO(status.st_mode))
        file.kind = QCoreApplication::translate("Platform", "a named pipe");
    else if (S_ISSOCK(status.st_mode))
        file.kind = QCoreApplication::translate("Platform", "a socket");
    else if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode))
        file.kind = QCoreApplication::translate("Platform", "a device");
    file.mode = status.st_mode & 07777;
    file.owner = status.st_uid;
    file.group = status.st_gid;
    file.links = status.st_nlink;
    file.device = status.st_dev;
    file.inode = status.st_ino;
    return file;
}

} // namespace

FileStatus fileStatus(const QString &path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return {};
    return statusOf(status);
}

int openRegularFile(const QString &path, FileStatus *status)
{
    // With O_NONBLOCK a named pipe opens at once instead of waiting for a
    // writer; a regular file reads the same with it.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // A socket, or a file the user may not read, is still told by its name.
        const int error = errno;
        *status = fileStatus(path);
        errno = error;
        return -1;
    }
    struct stat opened {};
    if (::fstat(fd, &opened) != 0) {
        const int error = errno;
        ::close(fd);
        *status = {};
        errno = error;
        return -1;
    }
    *status = statusOf(opened);
    if (!status->regular) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool mayWrite(const QString &path)
{
    return ::access(QFile::encodeName(path).constData(), W_OK) == 0;
}

uint userId()
{
    return ::geteuid();
}

uint newFileMode()
{
    // The umask can only be read by setting it; this program has no threads
    // that create files meanwhile.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

bool setMode(int fd, uint mode)
{
    return ::fchmod(fd, mode_t(mode)) == 0;
}

bool setGroup(int fd, uint group)
{
    return ::fchown(fd, uid_t(-1), gid_t(group)) == 0;
}

bool syncFile(int fd)
{
    return ::fsync(fd) == 0;
}

QString lastErrorText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

void prepareChild(QProcess &process, int inheritedHandle)
{
    const pid_t parent = ::getpid();
    process.setChildProcessModifier([parent, inheritedHandle] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The parent may have gone before the request was made.
        if (::getppid() != parent)
            ::_exit(127);
        // Only this child inherits it, not every process the program starts.
        if (inheritedHandle >= 0)
            ::fcntl(inheritedHandle, F_SETFD, 0);
    });
}

QString handlePath(int handle)
{
    return QStringLiteral("/proc/self/fd/%1").arg(handle);
}

bool syncDirectory(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

} // namespace Platform
