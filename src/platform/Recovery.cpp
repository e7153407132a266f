// SPDX-License-Identifier: GPL-3.0-or-later
#include "Recovery.h"

#include "Errors.h"
#include "Handle.h"
#include "PrivateFolder.h"
#include "Rewrite.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QList>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace Platform::Recovery {

namespace {

// Makes a rewrite in place repeatable: keep stores the new contents and a text record of the
// target in the private folder, and finish uses them to write the target again. The two meet in
// written and read, which must agree on the heading and the keys. finish writes only when the
// contents have the recorded size and the path still leads to the recorded device and inode.
// Neither removes the folder, which is left to the caller.
const QByteArray Heading = "wavoria rewrite 1";
// Far more than a record of the longest path.
constexpr qsizetype MaxRecord = 1 << 16;

struct Record {
    QByteArray path;
    quint64 device = 0;
    quint64 inode = 0;
    // Stays -1 when the record has no size line, and read then refuses it.
    qint64 size = -1;
};

// Line by line; the path in hexadecimal, as a name may hold any byte but '/'
// and NUL.
QByteArray written(const Record &record)
{
    // The path "/a" is written as 2f61, so a line break in a name cannot split the record.
    return Heading + "\npath " + record.path.toHex() + "\ndevice "
           + QByteArray::number(record.device) + "\ninode " + QByteArray::number(record.inode)
           + "\nsize " + QByteArray::number(record.size) + '\n';
}

bool read(int folder, Record *record)
{
    const Handle file(::openat(folder, QFile::encodeName(RecordName).constData(),
                               O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file.isValid() || fileStatus(file.get()).kind != FileKind::Regular)
        return false;
    QByteArray text(MaxRecord, '\0');
    const ssize_t length = ::pread(file.get(), text.data(), size_t(text.size()), 0);
    if (length <= 0)
        return false;
    text.truncate(length);
    const QList<QByteArray> lines = text.split('\n');
    if (lines.value(0) != Heading)
        return false;
    for (const QByteArray &line : lines) {
        // A line without a space becomes the key whole, with an empty value; unknown keys, the
        // heading's among them, are passed over.
        const QByteArray key = line.left(line.indexOf(' '));
        const QByteArray value = line.mid(key.size() + 1);
        if (key == "path")
            record->path = QByteArray::fromHex(value);
        else if (key == "device")
            record->device = value.toULongLong();
        else if (key == "inode")
            record->inode = value.toULongLong();
        else if (key == "size")
            record->size = value.toLongLong();
    }
    // A later run may have another current directory, so a relative path is refused.
    return record->path.startsWith('/') && record->size >= 0;
}

bool writeAll(int fd, const QByteArray &bytes)
{
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t wrote = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote < 0)
            return false;
        // write may take fewer bytes than asked, so the next round goes on from there.
        done += wrote;
    }
    return true;
}

} // namespace

bool keep(PrivateFolder &folder, int from, const QString &path, const FileStatus &seen, qint64 size)
{
    const int inside = folder.folderHandle();
    const Record record{QFile::encodeName(path), seen.device, seen.inode, size};
    const Handle file = createIn(inside, UnfinishedRecordName, 0600);
    // The order matters: contents and record are synced before either gets its final name, and the
    // first failure ends the chain. A stop before the last rename leaves finish without a name it
    // needs, and it then returns false.
    return syncFile(from) && file.isValid() && writeAll(file.get(), written(record))
           && syncFile(file.get())
           && ::renameat(inside, QFile::encodeName(UnfinishedRecordName).constData(), inside,
                         QFile::encodeName(RecordName).constData())
                  == 0
           && ::renameat(inside, QFile::encodeName(folder.fileName()).constData(), inside,
                         QFile::encodeName(ContentsName).constData())
                  == 0
           && syncFile(inside);
}

bool finish(int folder, const FileStatus &held)
{
    Record record;
    if (!read(folder, &record))
        return false;
    const Handle contents(::openat(folder, QFile::encodeName(ContentsName).constData(),
                                   O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    const FileStatus whole = fileStatus(contents.get());
    if (whole.kind != FileKind::Regular || whole.size != record.size)
        return false;
    const QFileInfo path(QFile::decodeName(record.path));
    const Handle targetFolder = openFolder(path.path());
    const Handle target = openExisting(targetFolder.get(), path.fileName());
    const FileStatus now = fileStatus(target.get());
    if (now.kind != FileKind::Regular || now.device != record.device || now.inode != record.inode)
        return false;
    // A flock belongs to one opening of a file, so a lock this run already holds would refuse the
    // new handle too; device and inode tell that case.
    const bool ours = held.device == now.device && held.inode == now.inode;
    if (!ours && ::flock(target.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
        return false;
    // Starting again from the first byte gives the same file wherever the earlier write stopped.
    return overwrite(target.get(), contents.get());
}

} // namespace Platform::Recovery
