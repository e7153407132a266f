// SPDX-License-Identifier: GPL-3.0-or-later
#include "Rewrite.h"

#include "Errors.h"
#include "PrivateFolder.h"
#include "Recovery.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/file.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <utility>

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

enum class Step { Copied, Again, Failed };

// What one copying call's count means for the loop that makes it; Failed
// with errno.
Step stepOf(ssize_t copied)
{
    if (copied > 0)
        return Step::Copied;
    if (copied < 0 && errno == EINTR)
        return Step::Again;
    // Nothing taken where something should be: the drive took no more.
    if (copied == 0)
        errno = ENOSPC;
    return Step::Failed;
}

// Copies in the kernel where copy_file_range cannot (across drives on older
// kernels, or a drive without it): sendfile from a file to a file.
bool sendAll(int to, int from, off_t done, off_t size)
{
    if (::lseek(to, done, SEEK_SET) < 0)
        return false;
    off_t offset = done;
    while (offset < size)
        if (stepOf(::sendfile(to, from, &offset, size_t(size - offset))) == Step::Failed)
            return false;
    return true;
}

// The user's own folder of writers' locks, which no one else may enter.
Handle lockFolder()
{
    const QString parent = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
                           + QStringLiteral("/wavoria");
    if (!QDir().mkpath(parent))
        return {};
    const Handle base = openFolder(parent);
    const char *const name = "writers";
    if (!base.isValid() || (::mkdirat(base.get(), name, 0700) != 0 && errno != EEXIST))
        return {};
    Handle folder(::openat(base.get(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    const FileStatus status = fileStatus(folder.get());
    if (folder.isValid() && (status.owner != userId() || (status.mode & 077) != 0)) {
        folder.reset();
        errno = EACCES;
    }
    return folder;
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
        if (copied < 0
            && (errno == EXDEV || errno == EINVAL || errno == EOPNOTSUPP || errno == ENOSYS)) {
            if (!sendAll(to, from, in, size))
                return false;
            break;
        }
        if (stepOf(copied) == Step::Failed)
            return false;
    }
    return ::ftruncate(to, size) == 0 && ::fsync(to) == 0;
}

bool WriterLock::take(quint64 inode)
{
    release();
    m_folder = lockFolder();
    if (!m_folder.isValid())
        return false;
    m_name = QByteArray::number(inode);
    for (;;) {
        Handle file(::openat(m_folder.get(), m_name.constData(),
                             O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!file.isValid() || ::flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
            m_folder.reset();
            return false;
        }
        // A holder removes the file as it lets go: a lock on a file that has
        // lost its name meanwhile locks nothing, so the name's file is taken.
        const FileStatus locked = fileStatus(file.get());
        struct stat named {};
        if (::fstatat(m_folder.get(), m_name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0
            && named.st_ino == locked.inode && named.st_dev == locked.device) {
            m_file = std::move(file);
            return true;
        }
    }
}

void WriterLock::release()
{
    if (m_file.isValid())
        ::unlinkat(m_folder.get(), m_name.constData(), 0);
    m_file.reset();
    m_folder.reset();
}

Handle claim(int folder, const QString &name, WriterLock &lock)
{
    Handle file = openExisting(folder, name);
    if (file.isValid() && !lock.take(fileStatus(file.get()).inode))
        file.reset();
    return file;
}

Rewrite rewriteInPlace(int folder, const QString &name, const QString &path, const FileStatus &seen,
                       int from, PrivateFolder &staging, const Recovery::OldContents &old)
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
    if (!Recovery::keep(staging, from, target.get(), path, old)) {
        const int error = lastError();
        room.giveBack();
        return {Rewrite::Result::NotKept, error};
    }
    if (!overwrite(target.get(), from)) {
        const int error = lastError();
        if (Recovery::unchanged(staging.folderHandle(), target.get())) {
            room.giveBack();
            return {Rewrite::Result::NotWritten, error};
        }
        staging.keep();
        return {Rewrite::Result::Interrupted, error};
    }
    return {};
}

} // namespace Platform
