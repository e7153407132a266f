// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class PrivateFolder;

namespace Platform {

// Makes sure a file can grow to a size: the room reserved where the file
// system can, else its free space checked; false, with errno (ENOSPC when
// it does not fit), otherwise.
bool reserve(int fd, qint64 size);
// Writes all of one file over another from the start, without cutting it
// first, then cuts it to that length and writes it to the disk; false, with
// errno, at the first step that fails.
bool overwrite(int to, int from);

struct Rewrite {
    enum class Result {
        Written,
        // The name no longer leads to the file seen before: nothing was written.
        Replaced,
        // The old contents could not be kept, so nothing was written: error says why.
        NoCopy,
        // Not written, and the file holds its old contents: error says why.
        NotWritten,
        // Not written, nor could the old contents be put back: their copy stays.
        CopyKept,
    };
    Result result = Result::Written;
    int error = 0;
};

// Writes an open file's contents over the file of that name in a folder, in
// place, so that it keeps its other names, owner and folder; only if it is
// still the file seen before (device and inode), by the folder's handle and
// never through a link. Its old contents reach the disk first, as a copy in
// the private folder; then room is made for the new ones, which are written
// over it without cutting it first, cut to length and put on the disk, and
// only then the copy goes. On a failure the old contents are written back.
Rewrite rewriteInPlace(int folder, const QString &name, quint64 device, quint64 inode, int from,
                       PrivateFolder &keeper);

} // namespace Platform
