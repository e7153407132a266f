// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Files.h"

#include <QString>

namespace Platform {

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
};

// Removes the private folders in parent that are provably ours and
// abandoned, locked or not yet locked: the user's, mode 0700, their lock
// free, holding nothing but the files we make there, and not the input. One
// that keeps an interrupted rewrite's new contents goes only once that
// rewrite is finished, which the sweep does. The parent is synced once, if
// anything went.
void removeAbandoned(const QString &parent, const Sweep &sweep);
// The same, once per folder in a run of the program, so that a folder of
// thousands of files and a few subfolders is not read through on every run.
void removeAbandonedOnce(const QString &parent, const Sweep &sweep);
// Makes the next removeAbandonedOnce() sweep the folder again: this run has
// left something there for it.
void sweepAgain(const QString &parent);

} // namespace Platform
