// SPDX-License-Identifier: GPL-3.0-or-later
#include "Handle.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

Handle &Handle::operator=(Handle &&other) noexcept
{
    // Without this check a self-move would close the file and leave the handle at -1.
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
    // The handle owns fd from here on, so fd must not be the number just closed.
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
    // F_SETFL with 0 clears O_NONBLOCK, needed only while opening, and leaves the read-write
    // access as it is; if that fails, reset() keeps errno for the caller.
    if (file.isValid() && ::fcntl(file.get(), F_SETFL, 0) != 0)
        file.reset();
    return file;
}

Handle createIn(int folder, const QString &name, uint mode)
{
    // O_EXCL makes a name already taken, even by a dangling link, fail with EEXIST.
    return Handle(::openat(folder, QFile::encodeName(name).constData(),
                           O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, mode_t(mode)));
}

bool removeIn(int folder, const QString &name)
{
    // With flags 0 a folder is refused, and a link goes itself, not its target.
    return ::unlinkat(folder, QFile::encodeName(name).constData(), 0) == 0;
}

Handle duplicate(int fd)
{
    // Both handles share one file offset.
    return Handle(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
}

} // namespace Platform
