// SPDX-License-Identifier: GPL-3.0-or-later
#include "Files.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace Platform {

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
    file.mode = status.st_mode & 07777;
    file.owner = status.st_uid;
    file.group = status.st_gid;
    file.links = status.st_nlink;
    file.size = status.st_size;
    file.modified = qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    file.changed = qint64(status.st_ctim.tv_sec) * 1000000000 + status.st_ctim.tv_nsec;
    file.device = status.st_dev;
    file.inode = status.st_ino;
    return file;
}

} // namespace

FileStatus fileStatus(const QString &path)
{
    struct stat status {};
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

quint64 driveIdentity(int fd)
{
    struct statfs drive {};
    if (::fstatfs(fd, &drive) != 0)
        return 0;
    quint32 halves[2];
    static_assert(sizeof halves == sizeof drive.f_fsid);
    std::memcpy(halves, &drive.f_fsid, sizeof halves);
    return quint64(halves[0]) << 32 | halves[1];
}

qint64 inodeGeneration(int fd)
{
    // The request is declared to give a long, and a FUSE drive copies out
    // that many bytes, where ext4 writes an int into its first four.
    long generation = 0;
    if (::ioctl(fd, FS_IOC_GETVERSION, &generation) != 0)
        return -1;
    return quint32(generation);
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

namespace {

// The names of a file's extended attributes, or of an open file's; false, with errno, when
// they cannot be read.
bool attributeNames(const QByteArray &path, int fd, std::vector<std::string> *names)
{
    std::string list(4096, '\0');
    ssize_t length = 0;
    while ((length = fd < 0 ? ::llistxattr(path.constData(), list.data(), list.size())
                            : ::flistxattr(fd, list.data(), list.size()))
               < 0
           && errno == ERANGE)
        list.resize(list.size() * 2);
    if (length < 0)
        return false;
    for (const char *name = list.data(); name < list.data() + length; name += std::strlen(name) + 1)
        names->emplace_back(name);
    return true;
}

} // namespace

bool copyAttributes(const QString &from, int to)
{
    // By name, as reading them needs no permission to read the file.
    const QByteArray path = QFile::encodeName(from);
    std::vector<std::string> names;
    std::vector<std::string> had;
    if (!attributeNames(path, -1, &names) || !attributeNames({}, to, &had))
        return errno == ENOTSUP;
    int failure = 0;
    // What the new file got from its folder (a default ACL's entries) and the
    // old one had not goes.
    for (const std::string &name : had)
        if (std::find(names.begin(), names.end(), name) == names.end()
            && ::fremovexattr(to, name.c_str()) != 0)
            failure = errno;
    std::string value;
    for (const std::string &name : names) {
        ssize_t size = ::lgetxattr(path.constData(), name.c_str(), nullptr, 0);
        value.resize(size > 0 ? size_t(size) : 0);
        if (size >= 0)
            size = ::lgetxattr(path.constData(), name.c_str(), value.data(), value.size());
        if (size < 0 || ::fsetxattr(to, name.c_str(), value.data(), size_t(size), 0) != 0)
            failure = errno;
    }
    errno = failure;
    return failure == 0;
}

bool syncFile(int fd)
{
    return ::fsync(fd) == 0;
}

void removeFilesIn(int folder)
{
    DIR *entries = ::fdopendir(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
    if (!entries)
        return;
    // The copy of the handle shares its place in the folder with the handle.
    ::rewinddir(entries);
    while (const dirent *entry = ::readdir(entries))
        if (entry->d_type != DT_DIR)
            ::unlinkat(folder, entry->d_name, 0);
    ::closedir(entries);
}

bool inMemory(const QString &folder)
{
    struct statfs status {};
    return ::statfs(QFile::encodeName(folder).constData(), &status) == 0
           && (status.f_type == TMPFS_MAGIC || status.f_type == RAMFS_MAGIC);
}

} // namespace Platform
