// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Files.h"

#include <QString>

#include <functional>

namespace Platform {

// An interrupted rewrite that a sweep did not finish, which the user is told of.
struct Leftover {
    enum class Kind {
        // The file still held its old contents, so the converted file went.
        Removed,
        // The file is no longer the one rewritten, or was written since: the
        // converted file waits in contents.
        Waits,
        // The file is the input, cut short: the converted file waits in contents.
        Input,
    };
    Kind kind = Kind::Waits;
    // The file that was being rewritten.
    QString target;
    QString contents;
};

// What a sweep for the private folders of runs that were killed looks for,
// and what it leaves.
struct Sweep {
    QString prefix;
    // The file each folder is made with.
    QString fileName;
    // The chosen input: a folder that holds it stays.
    FileStatus input = {};
    // The file this run has claimed for its rewrite, if any.
    FileStatus held = {};
    // This run's own private folder in the folder swept, if any, by name.
    QString ownFolder = {};
    // Hears each interrupted rewrite that the sweep leaves, or removes
    // unwritten; false once it can no longer be told, and a folder that could
    // go then stays, for the next sweep to tell of.
    std::function<bool(const Leftover &)> tell = {};
    // Called once the rewrites the folder held as the sweep began are judged,
    // before the rest of it is removed; held is not written after it.
    std::function<void()> judged = {};
};

// Removes the private folders in parent that are provably ours and
// abandoned, locked or not yet locked: the user's, mode 0700, their lock
// free, holding nothing but the files we make there (a name's probe among
// them), and not the input. One that keeps an interrupted rewrite's new
// contents goes once its file holds them, or still holds its old ones; the
// sweep finishes a rewrite that its file shows was cut short. Those are
// judged first, the rest of the folder after. What it leaves of them, or
// removes unwritten, it tells. The parent is synced once, if
// anything went.
void removeAbandoned(const QString &parent, const Sweep &sweep);
// The same, once per folder in a run of the program, so that a folder of
// thousands of files and a few subfolders is not read through on every run.
void removeAbandonedOnce(const QString &parent, const Sweep &sweep);
// Makes the next removeAbandonedOnce() sweep the folder again: this run has
// left something there for it.
void sweepAgain(const QString &parent);

} // namespace Platform
