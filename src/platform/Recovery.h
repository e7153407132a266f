// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Files.h"

#include <QString>

class PrivateFolder;

// What a private folder holds while a file is rewritten in place from it, so
// that a rewrite that ends part way, by a kill or a power cut, is finished by
// a later run: the new contents, under a name of their own only once they are
// whole and on the disk, and a record of the file they belong to.
namespace Platform::Recovery {

inline const QString ContentsName = QStringLiteral("converted.wav");
inline const QString RecordName = QStringLiteral("target");
// The record while it is written, before it takes its name.
inline const QString UnfinishedRecordName = QStringLiteral("target.new");

// Keeps the private folder's file, open as from, as the new contents of the
// file at path (as seen, to take size bytes), with its record: each written,
// synced and renamed, then the folder synced. False, with errno.
bool keep(PrivateFolder &folder, int from, const QString &path, const FileStatus &seen,
          qint64 size);

// Finishes the rewrite that an open private folder's record tells of: the new
// contents written over its file once more, whole. True when the file is
// whole and the folder may go; false when the file is now another one, or
// another run writes it (its lock held). A file this run has claimed itself
// is held, and is written without its lock.
bool finish(int folder, const FileStatus &held);

} // namespace Platform::Recovery
