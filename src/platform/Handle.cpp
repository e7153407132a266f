// SPDX-License-Identifier: GPL-3.0-or-later
#include "Handle.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace Platform {

namespace {

constexpr size_t CopyChunk = 1 << 20;

} // namespace

Handle &Handle::operator=(Handle &&other) noexcept
{
    if (this != &other) {
        reset(other.m_fd);
        other.m_fd = -1;
    }
    return *this;
}

void Handle::reset(int fd)
{
    if (m_fd >= 0) {
        // A failed close after a checked fsync loses nothing; errno is kept
        // for the failure being reported, if any.
        const int error = errno;
        ::close(m_fd);
        errno = error;
    }
    m_fd = fd;
}

Handle openFolder(const QString &path)
{
    return Handle(::open(QFile::encodeName(path).constData(),
                         O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

Handle openExisting(int folder, const QString &name)
{
    Handle file(::openat(folder, QFile::encodeName(name).constData(),
                         O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (file.isValid() && ::fcntl(file.get(), F_SETFL, 0) != 0)
        file.reset();
    return file;
}

Handle createIn(int folder, const QString &name, uint mode)
{
    return Handle(::openat(folder, QFile::encodeName(name).constData(),
                           O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, mode_t(mode)));
}

bool removeIn(int folder, const QString &name)
{
    return ::unlinkat(folder, QFile::encodeName(name).constData(), 0) == 0;
}

bool reserve(int fd, qint64 size)
{
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        return false;
    if (size <= status.st_size)
        return true;
    // Reserved past the end without changing the length: the file's contents
    // stay exactly as they were until they are written.
    if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, off_t(size)) == 0)
        return true;
    if (errno != EOPNOTSUPP && errno != ENOSYS)
        return false;
    struct statvfs drive {};
    if (::fstatvfs(fd, &drive) != 0)
        return false;
    if (qint64(drive.f_bavail) * qint64(drive.f_frsize) >= size - status.st_size)
        return true;
    errno = ENOSPC;
    return false;
}

bool overwrite(int to, int from)
{
    std::string buffer(CopyChunk, '\0');
    off_t offset = 0;
    for (;;) {
        const ssize_t read = ::pread(from, buffer.data(), buffer.size(), offset);
        if (read < 0 && errno == EINTR)
            continue;
        if (read < 0)
            return false;
        if (read == 0)
            break;
        for (ssize_t done = 0; done < read;) {
            const ssize_t written =
                ::pwrite(to, buffer.data() + done, size_t(read - done), offset + done);
            if (written < 0 && errno == EINTR)
                continue;
            if (written < 0)
                return false;
            // Nothing written where something should be: the drive took no more.
            if (written == 0) {
                errno = ENOSPC;
                return false;
            }
            done += written;
        }
        offset += read;
    }
    return ::ftruncate(to, offset) == 0 && ::fsync(to) == 0;
}

} // namespace Platform
