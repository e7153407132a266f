// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Files.h"

#include <QString>

class PrivateFolder;

// What a private folder holds while a file is rewritten in place from it, so
// that a rewrite that ends part way, by a kill or a power cut, is finished by
// a later run: the new contents, under a name of their own only once they are
// whole and on the disk, and a record of the file they belong to, which tells
// it by its contents as they were and as they are to be.
namespace Platform::Recovery {

inline const QString ContentsName = QStringLiteral("converted.wav");
inline const QString RecordName = QStringLiteral("target");
// The record while it is written, before it takes its name.
inline const QString UnfinishedRecordName = QStringLiteral("target.new");

// A file's contents, hashed page by page ahead of its rewrite, while SoX
// runs; of use to keep() only as long as the file has not changed since.
struct OldContents {
    FileStatus seen;
    qint64 block = 0;
    QByteArray pageHashes;
};
OldContents hashPages(int target);

// Keeps the private folder's file, open as from, as the new contents of the
// file open as target, found at path, with its record: the target's drive,
// inode and generation, its length and a hash of each of its blocks (from
// old where it still holds), the new length and a hash of the new contents;
// each written, synced and renamed, then the folder synced. False, with errno.
bool keep(PrivateFolder &folder, int from, int target, const QString &path, const OldContents &old);

// Whether the file open as target still holds exactly the old contents that
// the record in an open private folder tells of: a rewrite that failed at
// its first write has changed nothing.
bool unchanged(int folder, int target);

// What a record's file was found to be, and what was done with it.
enum class Verdict {
    // It holds the new contents: it did, or the rewrite was finished now.
    Done,
    // It holds its old contents: the rewrite never began, and is not done now.
    NeverBegan,
    // It is no longer the file, or was written since: left alone.
    Changed,
    // It is the run's input, cut short: left as it is, as an input is only read.
    Input,
    // Not judged now (no whole record, another run writes it, or writing
    // failed): left for a later run.
    Later,
};
struct Judgement {
    Verdict verdict = Verdict::Later;
    // The file the record tells of.
    QString target;
};

// Judges the file that an open private folder's record tells of, by its
// contents, and finishes the rewrite only where the file holds a cut mix of
// the old and the new, as this rewrite leaves it. The folder may go when
// the verdict is Done or NeverBegan. A file this run has claimed itself
// (held) is written without its lock; the run's input (input) never.
Judgement finish(int folder, const FileStatus &held, const FileStatus &input);

} // namespace Platform::Recovery
