// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Which file a path names: the current directory, links followed as the
// kernel follows them, and whether two paths name one file.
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

// How two path texts relate as files; true when they are one file as far as
// can be told.
struct Sameness {
    enum class Kind {
        Different,
        // The same text, the same file once resolved, or two names of one
        // existing file (a hard link, letter case on a file system that
        // ignores it).
        OneFile,
        // Two files on different devices of one size, one modification time
        // and the same bytes: most likely one file seen through another view
        // (a pass-through, network or bind mount), and nothing to convert
        // over in any case.
        SameContents,
    };
    Kind kind = Kind::Different;
    explicit operator bool() const { return kind != Kind::Different; }
};
Sameness sameFile(const QString &first, const QString &second);
// The same, for paths a and b as resolvedPath has already given them, so
// that a caller who needs them anyway resolves each only once.
Sameness sameResolvedFile(const QString &a, const QString &b);

} // namespace Platform
