#pragma once

#include <QString>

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

} // namespace Platform
