// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QProcess;

// What the program asks of the operating system about directories and files,
// kept in one place.
namespace Platform {

// The process's current directory as an absolute path; throws
// std::runtime_error when it cannot be read, for instance after it has been
// deleted.
QString currentDirectory();

// Makes a directory current; false when it cannot be.
bool setCurrentDirectory(const QString &path);

// Whether two path texts name the same file: the same text, or two names of
// one existing file (a link, "." or "..", letter case on a file system that
// ignores it).
bool sameFile(const QString &first, const QString &second);

// What the file system says of a file, following symbolic links.
struct FileStatus {
    bool exists = false;
    bool regular = false;
    // For a file that is not regular, what it is instead.
    QString kind;
    // The permission bits, set-id and sticky bits included.
    uint mode = 0;
    uint owner = 0;
    uint group = 0;
    quint64 links = 0;
    // Which file it is: two paths with the same pair name one file.
    quint64 device = 0;
    quint64 inode = 0;
};
FileStatus fileStatus(const QString &path);

// Opens a file for reading without waiting on it: a named pipe opened by name
// waits for a writer, a device perhaps for its hardware. Returns the handle
// of a regular file; else -1, with what the file is, as far as it can be
// seen, in *status, and lastErrorText() saying why when it could not be
// opened.
int openRegularFile(const QString &path, FileStatus *status);

// Whether the user may write to the file, or create files in the folder.
bool mayWrite(const QString &path);
uint userId();
// The permission bits a new file of the user's gets, after the umask.
uint newFileMode();
// Gives an open file permission bits, or a group; false where the user may not.
bool setMode(int fd, uint mode);
bool setGroup(int fd, uint group);
// Writes an open file's contents to the disk.
bool syncFile(int fd);
// The system's words for why the last call that failed did.
QString lastErrorText();

// Makes the process's child end when it ends, however it ends, so that a
// program killed outright leaves no SoX writing on; the child inherits the
// open file given, if any, under the same number.
void prepareChild(QProcess &process, int inheritedHandle = -1);

// A name under which a process reaches its open file of that number.
QString handlePath(int handle);

// Writes a folder's entries to the disk, so that a file renamed in it keeps
// its new name after a power cut; false when it cannot.
bool syncDirectory(const QString &path);

} // namespace Platform
