// SPDX-License-Identifier: GPL-3.0-or-later
#include "Rewrite.h"

#include "Errors.h"
#include "PrivateFolder.h"
#include "Recovery.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/file.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace Platform {

namespace {

constexpr long ExfatMagic = 0x2011BAB0;

// Whether a drive writes a file's blocks where they lie when they are written over.
bool overwritesInPlace(int fd)
{
    struct statfs drive {};
    if (::fstatfs(fd, &drive) != 0)
        return false;
    switch (drive.f_type) {
    case EXT4_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case MSDOS_SUPER_MAGIC:
    case ExfatMagic:
        return true;
    default:
        return false;
    }
}

bool fits(int fd, qint64 bytes)
{
    struct statvfs drive {};
    if (::fstatvfs(fd, &drive) != 0)
        return false;
    if (qint64(drive.f_bavail) * qint64(drive.f_frsize) >= bytes)
        return true;
    errno = ENOSPC;
    return false;
}

// The holes in a file's first size bytes, as start and length.
std::vector<std::pair<qint64, qint64>> holesOf(int fd, qint64 size)
{
    std::vector<std::pair<qint64, qint64>> holes;
    for (off_t at = 0; at < size;) {
        const off_t hole = ::lseek(fd, at, SEEK_HOLE);
        if (hole < 0 || hole >= size)
            break;
        off_t data = ::lseek(fd, hole, SEEK_DATA);
        if (data < 0 || data > size)
            data = off_t(size);
        holes.emplace_back(hole, data - hole);
        at = data;
    }
    return holes;
}

// Copies in the kernel where copy_file_range cannot (across drives on older
// kernels, or a drive without it): sendfile from a file to a file.
bool sendAll(int to, int from, off_t done, off_t size)
{
    if (::lseek(to, done, SEEK_SET) < 0)
        return false;
    off_t offset = done;
    while (offset < size) {
        const ssize_t sent = ::sendfile(to, from, &offset, size_t(size - offset));
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0)
            return false;
        // Nothing taken where something should be: the drive took no more.
        if (sent == 0) {
            errno = ENOSPC;
            return false;
        }
    }
    return true;
}

} // namespace

bool Reservation::take(int fd, qint64 size)
{
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        return false;
    const bool inPlace = overwritesInPlace(fd);
    // Writing into a hole takes a block as much as growing does.
    if (inPlace)
        m_holes = holesOf(fd, status.st_size);
    if (inPlace && size <= status.st_size && m_holes.empty())
        return true;
    m_fd = fd;
    m_size = status.st_size;
    m_times[0] = status.st_atim;
    m_times[1] = status.st_mtim;
    // Reserved without changing the length, so that the file's contents stay
    // exactly as they were: where blocks are overwritten where they lie, in
    // the holes and past the end; elsewhere the whole new contents past the
    // end, asked of the allocator, since the free room a copy-on-write drive
    // reports is more than it gives, and given back at once.
    const off_t start = inPlace ? 0 : off_t(status.st_size);
    m_taken = true;
    if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, start, off_t(size)) == 0) {
        if (!inPlace)
            giveBack();
        return true;
    }
    const int error = errno;
    giveBack();
    if (error == EOPNOTSUPP || error == ENOSYS)
        return fits(fd, inPlace ? size - status.st_size : size);
    errno = error;
    return false;
}

void Reservation::giveBack()
{
    if (!m_taken)
        return;
    m_taken = false;
    const int error = errno;
    // Cutting a file to its own length frees the blocks past its end.
    ::ftruncate(m_fd, off_t(m_size));
    for (const auto &[start, length] : m_holes)
        ::fallocate(m_fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, off_t(start), off_t(length));
    ::futimens(m_fd, m_times);
    errno = error;
}

bool overwrite(int to, int from)
{
    struct stat source {};
    if (::fstat(from, &source) != 0)
        return false;
    const off_t size = source.st_size;
    off_t in = 0;
    off_t out = 0;
    while (in < size) {
        const ssize_t copied = ::copy_file_range(from, &in, to, &out, size_t(size - in), 0);
        if (copied < 0 && errno == EINTR)
            continue;
        if (copied < 0
            && (errno == EXDEV || errno == EINVAL || errno == EOPNOTSUPP || errno == ENOSYS)) {
            if (!sendAll(to, from, in, size))
                return false;
            break;
        }
        if (copied < 0)
            return false;
        if (copied == 0) {
            errno = ENOSPC;
            return false;
        }
    }
    return ::ftruncate(to, size) == 0 && ::fsync(to) == 0;
}

Handle claim(int folder, const QString &name)
{
    Handle file = openExisting(folder, name);
    // A drive without locks locks nothing, for this run or any other.
    if (file.isValid() && ::flock(file.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
        file.reset();
    return file;
}

Rewrite rewriteInPlace(int folder, const QString &name, const QString &path, const FileStatus &seen,
                       int from, PrivateFolder &staging)
{
    const Handle target = openExisting(folder, name);
    const int opening = lastError();
    const FileStatus now = fileStatus(target.get());
    if (!target.isValid() && opening != ELOOP)
        return {Rewrite::Result::NotWritten, opening};
    if (now.kind != FileKind::Regular || now.device != seen.device || now.inode != seen.inode)
        return {Rewrite::Result::Replaced, 0};
    const qint64 size = fileStatus(from).size;
    Reservation room;
    if (!room.take(target.get(), size))
        return {Rewrite::Result::NotWritten, lastError()};
    if (!Recovery::keep(staging, from, path, seen, size)) {
        const int error = lastError();
        room.giveBack();
        return {Rewrite::Result::NotKept, error};
    }
    if (!overwrite(target.get(), from)) {
        staging.keep();
        return {Rewrite::Result::Interrupted, lastError()};
    }
    return {};
}

} // namespace Platform
