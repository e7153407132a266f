// SPDX-License-Identifier: GPL-3.0-or-later
#include "Platform.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/magic.h>
#include <stdexcept>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace Platform {

// Wraps Linux calls on paths, files, attributes and child processes, so that callers deal in
// QString and FileStatus. Path text goes to the kernel through QFile::encodeName and comes back
// through decodeName. Both fileStatus functions and openRegularFile fill their answers through
// statusOf; sameFile builds on resolvedPath and fileStatus, and resolvedPath on currentDirectory
// for a relative path. The state they share is errno, so lastError or lastErrorText must be read
// before another call changes it.
QString currentDirectory()
{
    // getcwd rather than QDir, which turns a vanished directory into "".
    std::string buffer(4096, '\0');
    // ERANGE means the path is longer than the buffer, which then doubles, from 4096 to 8192 bytes
    // and so on.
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
    if (path.isEmpty()) {
        errno = ENOENT;
        return false;
    }
    return ::chdir(QFile::encodeName(path).constData()) == 0;
}

namespace {

FileStatus statusOf(const struct stat &status)
{
    FileStatus file;
    if (S_ISREG(status.st_mode))
        file.kind = FileKind::Regular;
    else if (S_ISDIR(status.st_mode))
        file.kind = FileKind::Folder;
    else if (S_ISFIFO(status.st_mode))
        file.kind = FileKind::NamedPipe;
    else if (S_ISSOCK(status.st_mode))
        file.kind = FileKind::Socket;
    else if (S_ISLNK(status.st_mode))
        file.kind = FileKind::SymbolicLink;
    else
        file.kind = FileKind::Device;
    // Drops the type bits and keeps the permissions with setuid, setgid and sticky: 0100644
    // becomes 0644.
    file.mode = status.st_mode & 07777;
    file.owner = status.st_uid;
    file.group = status.st_gid;
    file.links = status.st_nlink;
    file.size = status.st_size;
    file.device = status.st_dev;
    file.inode = status.st_ino;
    return file;
}

// The kernel gives up on a path after as many links.
constexpr int MaxLinks = 40;

} // namespace

// Each round resolves the folder with realpath and reads the last name as a link, whose target
// becomes the path of the next round. It normally ends at a name that is no link or does not exist
// yet; after 41 rounds it gives the path reached so far.
QString resolvedPath(const QString &path)
{
    QByteArray current = QFile::encodeName(path);
    if (!current.startsWith('/'))
        current = QFile::encodeName(currentDirectory()) + '/' + current;
    for (int depth = 0; depth <= MaxLinks; ++depth) {
        const qsizetype slash = current.lastIndexOf('/');
        const QByteArray name = current.mid(slash + 1);
        // For "/a.wav" the slash is at 0 and left(0) would be empty, so the root is named
        // outright.
        const QByteArray folder = slash == 0 ? QByteArray("/") : current.left(slash);
        char *real = ::realpath(folder.constData(), nullptr);
        // No folder to write into: what is written nowhere is no other file.
        if (!real)
            return QFile::decodeName(current);
        QByteArray candidate(real);
        std::free(real);
        // A path ending in "/", "." or ".." names a folder, so realpath follows it whole; one that
        // does not resolve is returned as joined.
        if (name.isEmpty() || name == "." || name == "..") {
            candidate = (candidate == "/" ? QByteArray() : candidate) + '/' + name;
            real = ::realpath(candidate.constData(), nullptr);
            const QByteArray folderItself = real ? QByteArray(real) : candidate;
            std::free(real);
            return QFile::decodeName(folderItself);
        }
        candidate = (candidate == "/" ? QByteArray() : candidate) + '/' + name;
        std::string target(4096, '\0');
        const ssize_t length = ::readlink(candidate.constData(), target.data(), target.size());
        // A negative length means there is no link to read; a target that fills the buffer may be
        // cut short, so the link itself is the answer.
        if (length < 0 || size_t(length) >= target.size())
            return QFile::decodeName(candidate);
        const QByteArray link(target.data(), length);
        // A relative target starts from the link's real folder: "../b.wav" in "/m/x" gives
        // "/m/x/../b.wav", whose ".." the next realpath resolves.
        current =
            link.startsWith('/') ? link : candidate.left(candidate.lastIndexOf('/')) + '/' + link;
    }
    return QFile::decodeName(current);
}

bool sameFile(const QString &first, const QString &second)
{
    if (first == second)
        return true;
    const QString a = resolvedPath(first);
    const QString b = resolvedPath(second);
    if (a == b)
        return true;
    const FileStatus fileA = fileStatus(a);
    const FileStatus fileB = fileStatus(b);
    // Two failed lookups give equal empty statuses, so both files must exist; an inode number is
    // unique only within its device.
    return fileA.exists() && fileB.exists() && fileA.device == fileB.device
           && fileA.inode == fileB.inode;
}

FileStatus fileStatus(const QString &path)
{
    struct stat status {};
    // With lstat a symbolic link is reported as itself and not as its target.
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return {};
    return statusOf(status);
}

FileStatus fileStatus(int fd)
{
    struct stat status {};
    if (::fstat(fd, &status) != 0)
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
        // A socket, or a file the user may not read, is still told by its
        // name, past any link.
        const int error = errno;
        struct stat named {};
        *status = ::stat(QFile::encodeName(path).constData(), &named) == 0 ? statusOf(named)
                                                                           : FileStatus();
        errno = error;
        return -1;
    }
    // The kind is judged from the open handle, so it is that of the very file whose contents will
    // be read.
    struct stat opened {};
    if (::fstat(fd, &opened) != 0) {
        const int error = errno;
        ::close(fd);
        *status = {};
        errno = error;
        return -1;
    }
    *status = statusOf(opened);
    if (status->kind != FileKind::Regular) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int writeAccess(const QString &path)
{
    return ::access(QFile::encodeName(path).constData(), W_OK) == 0 ? 0 : errno;
}

uint userId()
{
    return ::geteuid();
}

bool setMode(int fd, uint mode)
{
    return ::fchmod(fd, mode_t(mode)) == 0;
}

bool setGroup(int fd, uint group)
{
    return ::fchown(fd, uid_t(-1), gid_t(group)) == 0;
}

bool copyAttributes(const QString &from, int to)
{
    // By name, as reading them needs no permission to read the file.
    const QByteArray path = QFile::encodeName(from);
    std::string names(4096, '\0');
    ssize_t length = 0;
    while ((length = ::llistxattr(path.constData(), names.data(), names.size())) < 0
           && errno == ERANGE)
        names.resize(names.size() * 2);
    // A drive without attributes has none to lose, so that counts as copied.
    if (length < 0)
        return errno == ENOTSUP;
    bool copied = true;
    int failure = 0;
    std::string value;
    // The list holds names each ended by NUL, so the step is the name's length plus one.
    for (const char *name = names.data(); name < names.data() + length;
         name += std::strlen(name) + 1) {
        ssize_t size = ::lgetxattr(path.constData(), name, nullptr, 0);
        value.resize(size > 0 ? size_t(size) : 0);
        if (size >= 0)
            size = ::lgetxattr(path.constData(), name, value.data(), value.size());
        // One failure does not stop the rest; the errno of the last one is handed back after the
        // loop.
        if (size < 0 || ::fsetxattr(to, name, value.data(), size_t(size), 0) != 0) {
            copied = false;
            failure = errno;
        }
    }
    errno = failure;
    return copied;
}

bool syncFile(int fd)
{
    return ::fsync(fd) == 0;
}

bool inMemory(const QString &folder)
{
    struct statfs status {};
    return ::statfs(QFile::encodeName(folder).constData(), &status) == 0
           && (status.f_type == TMPFS_MAGIC || status.f_type == RAMFS_MAGIC);
}

int lastError()
{
    return errno;
}

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString lastErrorText()
{
    return errorText(errno);
}

void prepareChild(QProcess &process, int inheritedHandle)
{
    // Taken before the fork, for the child to compare with: once the parent has died, getppid
    // gives another process.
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
    // "self" is the process that opens the path, so a child given it needs the handle inherited
    // under the same number.
    return QStringLiteral("/proc/self/fd/%1").arg(handle);
}

} // namespace Platform
