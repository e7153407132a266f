// SPDX-License-Identifier: GPL-3.0-or-later
#include "Rewrite.h"

#include "Errors.h"
#include "Files.h"
#include "Handle.h"
#include "PrivateFolder.h"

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

Rewrite rewriteInPlace(int folder, const QString &name, quint64 device, quint64 inode, int from,
                       PrivateFolder &keeper)
{
    const Handle target = openExisting(folder, name);
    const int opening = lastError();
    const FileStatus now = fileStatus(target.get());
    if (!target.isValid() && opening != ELOOP)
        return {Rewrite::Result::NotWritten, opening};
    if (now.kind != FileKind::Regular || now.device != device || now.inode != inode)
        return {Rewrite::Result::Replaced, 0};
    if (!keeper.keepCopy(target.get()))
        return {Rewrite::Result::NoCopy, keeper.error()};
    if (!reserve(target.get(), fileStatus(from).size)) {
        const int error = lastError();
        keeper.dropCopy();
        return {Rewrite::Result::NotWritten, error};
    }
    if (!overwrite(target.get(), from)) {
        const int error = lastError();
        if (!overwrite(target.get(), keeper.copyHandle()))
            return {Rewrite::Result::CopyKept, error};
        keeper.dropCopy();
        return {Rewrite::Result::NotWritten, error};
    }
    keeper.dropCopy();
    return {};
}

} // namespace Platform
