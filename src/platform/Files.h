// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// What the file system says of a file, and what is set on it.
namespace Platform {

enum class FileKind { Missing, Regular, Folder, NamedPipe, Socket, Device, SymbolicLink };

// What the file system says of a file itself, not following a link in its place.
struct FileStatus {
    FileKind kind = FileKind::Missing;
    // The permission bits, set-id and sticky bits included.
    uint mode = 0;
    uint owner = 0;
    uint group = 0;
    quint64 links = 0;
    qint64 size = 0;
    // The last change of its contents, in nanoseconds since 1970, and the
    // last change of anything of it, which no one can set.
    qint64 modified = 0;
    qint64 changed = 0;
    // Which file it is: two paths with the same pair name one file.
    quint64 device = 0;
    quint64 inode = 0;

    bool exists() const { return kind != FileKind::Missing; }
};
FileStatus fileStatus(const QString &path);
FileStatus fileStatus(int fd);
// What tells an open file's drive from another also after it was mounted
// again, on another device: the file system's identity, which ext4, XFS and
// btrfs take from the UUID kept in them; 0 where the drive tells none (a FUSE
// view, for one).
quint64 driveIdentity(int fd);
// The generation of an open file's inode, which tells a new file given a
// freed inode's number from the old one; -1 where the drive does not tell it.
qint64 inodeGeneration(int fd);

// Opens a file for reading without waiting on it: a named pipe opened by name
// waits for a writer, a device perhaps for its hardware. Returns the handle
// of a regular file; else -1, with what the file is, as far as it can be
// seen, in *status, and lastErrorText() saying why when it could not be
// opened.
int openRegularFile(const QString &path, FileStatus *status);

// 0 when the user may write to the file, or create files in the folder; else
// why not, as an error number (EACCES, EROFS, ENOENT, ...).
int writeAccess(const QString &path);
uint userId();
// Gives an open file permission bits, or a group; false, with errno, where
// the user may not.
bool setMode(int fd, uint mode);
bool setGroup(int fd, uint group);
// Copies a file's extended attributes, its access ACL among them, to an open
// file; false, with errno, when one could not be set (the rest still are).
bool copyAttributes(const QString &from, int to);
// Writes an open file's contents to the disk; false, with errno, when it cannot.
bool syncFile(int fd);
// Removes every entry but subfolders from an open folder of the program's
// own, whose contents no one else can change.
void removeFilesIn(int folder);
// Whether a folder's files are held in memory only, and gone after a power cut.
bool inMemory(const QString &folder);

} // namespace Platform
