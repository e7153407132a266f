// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace Platform {

// An open file or folder of the system's, closed when it goes.
class Handle {
public:
    Handle() = default;
    explicit Handle(int fd)
        : m_fd(fd)
    {
    }
    ~Handle() { reset(); }
    Handle(Handle &&other) noexcept
        : m_fd(other.m_fd)
    {
        other.m_fd = -1;
    }
    Handle &operator=(Handle &&other) noexcept;
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;

    int get() const { return m_fd; }
    bool isValid() const { return m_fd >= 0; }
    void reset(int fd = -1);

private:
    int m_fd = -1;
};

// Opens a folder itself, not a link in its place; invalid, with errno, when
// it cannot be.
Handle openFolder(const QString &path);
// Opens an existing file in a folder for reading and writing, without
// following a link in its place or waiting on a pipe; invalid, with errno
// (ELOOP for a link), when it cannot be.
Handle openExisting(int folder, const QString &name);
// Makes a new file in a folder, with the given permission bits before the
// umask; invalid, with errno, when it cannot be.
Handle createIn(int folder, const QString &name, uint mode);
bool removeIn(int folder, const QString &name);
// Another handle of the same open file, closed on exec; invalid, with errno,
// when none can be made.
Handle duplicate(int fd);

} // namespace Platform
