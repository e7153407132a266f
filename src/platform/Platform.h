// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QProcess;

// What the program asks of the operating system about directories and files,
// kept in one place. Failures are told as the system's error numbers; the
// rooms above word them.
namespace Platform {

// The process's current directory as an absolute path; throws
// std::runtime_error when it cannot be read, for instance after it has been
// deleted.
QString currentDirectory();

// Makes a directory current; false, with errno, when it cannot be.
bool setCurrentDirectory(const QString &path);

// The file a path leads to as the kernel follows it: its folder past every
// symbolic link, then each link in its place read and a relative one joined
// to the real folder that holds it. Also a file yet to be made, at the end
// of a link that points nowhere yet. The one answer to both "which file will
// be written" and "is that the input".
QString resolvedPath(const QString &path);

// Whether two path texts name the same file: the same text, the same file
// once resolved, or two names of one existing file (a hard link, letter case
// on a file system that ignores it).
bool sameFile(const QString &first, const QString &second);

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
    // Which file it is: two paths with the same pair name one file.
    quint64 device = 0;
    quint64 inode = 0;

    bool exists() const { return kind != FileKind::Missing; }
};
FileStatus fileStatus(const QString &path);
FileStatus fileStatus(int fd);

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
// Whether a folder's files are held in memory only, and gone after a power cut.
bool inMemory(const QString &folder);

int lastError();
// The system's words for an error number, or for why the last call that failed did.
QString errorText(int error);
QString lastErrorText();

// Makes the process's child end when it ends, however it ends, so that a
// program killed outright leaves no SoX writing on; the child inherits the
// open file given, if any, under the same number.
void prepareChild(QProcess &process, int inheritedHandle = -1);

// A name under which a process reaches its open file of that number.
QString handlePath(int handle);

} // namespace Platform
