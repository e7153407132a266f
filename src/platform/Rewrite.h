// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Files.h"
#include "Handle.h"
#include "Recovery.h"

#include <QByteArray>
#include <QString>

#include <ctime>
#include <utility>
#include <vector>

class PrivateFolder;

namespace Platform {

// Room for new contents to be written over an open file, held until they are
// written or it is given back. Where the drive overwrites a file's blocks
// where they lie (ext2/3/4, tmpfs, FAT), the room for the file's growth is
// reserved; on any other drive (copy-on-write ones such as btrfs, XFS with a
// shared extent, or one that cannot be told) the rewrite may get new blocks
// however long the old file was, so the allocator is asked for the whole new
// contents, which are then given back for the rewrite to take.
class Reservation {
public:
    // False, with errno (ENOSPC when it does not fit); what a failed
    // reservation took is given back.
    bool take(int fd, qint64 size);
    // Gives back what take() reserved: the blocks past the end and in the
    // holes the file had, and its times.
    void giveBack();

private:
    int m_fd = -1;
    qint64 m_size = 0;
    struct timespec m_times[2] = {};
    std::vector<std::pair<qint64, qint64>> m_holes;
    bool m_taken = false;
};

// Writes all of one file over another from the start, in the kernel (sharing
// the blocks where the drive can), without cutting it first, then cuts it to
// that length and writes it to the disk; false, with errno, at the first
// step that fails.
bool overwrite(int to, int from);

// The one rewrite in place of a file at a time, across every view of it: a
// lock on a file in a folder of the user's own, named by the file's inode
// number, which a FUSE view keeps where it shows another device and drive.
// A lock on the file itself, which anyone who may read it can take, means
// nothing here. Released, and its file removed, when it goes.
class WriterLock {
public:
    WriterLock() = default;
    ~WriterLock() { release(); }
    WriterLock(const WriterLock &) = delete;
    WriterLock &operator=(const WriterLock &) = delete;

    // False, with errno: EWOULDBLOCK when another run holds it.
    bool take(quint64 inode);
    void release();

private:
    Handle m_folder;
    Handle m_file;
    QByteArray m_name;
};

// Opens an existing file in a folder for its one rewrite at a time, its
// writer's lock taken; invalid, with errno, when it cannot be opened, and
// with EWOULDBLOCK when another run holds the lock.
Handle claim(int folder, const QString &name, WriterLock &lock);

struct Rewrite {
    enum class Result {
        Written,
        // The name no longer leads to the file seen before: nothing was written.
        Replaced,
        // Not written, or failed at its first write: the file holds its old
        // contents, and error says why.
        NotWritten,
        // The new contents could not be kept to finish from, so nothing was
        // written: error says why.
        NotKept,
        // Writing failed part way: the private folder keeps the new contents,
        // and the next run that sweeps it finishes the file from them.
        Interrupted,
    };
    Result result = Result::Written;
    int error = 0;
};

// Writes an open file's contents over the file of that name in a folder, in
// place, so that it keeps its other names, owner and folder; only if it is
// still the file seen before (device and inode), by the folder's handle and
// never through a link. Room is made first; then the new contents, already
// whole in the private folder, are kept there under a name of their own
// beside a record that tells the file by what it holds now and is to hold,
// on the disk; then they are written over the file without cutting it first,
// cut to length and put on the disk. An interruption from then on is finished
// from them, by this run or the next.
Rewrite rewriteInPlace(int folder, const QString &name, const QString &path, const FileStatus &seen,
                       int from, PrivateFolder &staging, const Recovery::OldContents &old);

} // namespace Platform
