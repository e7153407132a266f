// SPDX-License-Identifier: GPL-3.0-or-later
#include "Recovery.h"

#include "Errors.h"
#include "Handle.h"
#include "PrivateFolder.h"
#include "Rewrite.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QList>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <initializer_list>
#include <unistd.h>

namespace Platform::Recovery {

namespace {

const QByteArray Heading = "wavoria rewrite 2";
// Fast enough to read a file as fast as the drive gives it, and far from
// being met by chance.
constexpr auto HashKind = QCryptographicHash::Sha1;
constexpr qsizetype HashLength = 20;
// A page, what a power cut leaves written or not as a whole; larger for a
// long file, so that its record stays within a few megabytes.
constexpr qint64 SmallestBlock = 4096;
constexpr qint64 MostBlocks = 1 << 16;

struct Record {
    QByteArray path;
    quint64 drive = 0;
    quint64 inode = 0;
    qint64 generation = -1;
    qint64 block = 0;
    qint64 oldSize = -1;
    qint64 newSize = -1;
    QByteArray newHash;
    // One for each piece of the old contents, in order.
    QByteArray oldHashes;
};

qint64 blockFor(qint64 oldSize)
{
    qint64 block = SmallestBlock;
    while (oldSize / block > MostBlocks)
        block *= 2;
    return block;
}

// Where the piece that begins at `at` ends: at the next block, or earlier at
// a length on the way, so that no piece holds both old and new bytes where a
// rewrite can leave them so.
qint64 pieceEnd(qint64 at, qint64 block, std::initializer_list<qint64> lengths)
{
    qint64 end = (at / block + 1) * block;
    for (const qint64 length : lengths)
        if (length > at && length < end)
            end = length;
    return end;
}

bool readAt(int fd, QByteArray *into, qint64 at, qint64 length)
{
    into->resize(length);
    for (qint64 done = 0; done < length;) {
        const ssize_t got =
            ::pread(fd, into->data() + done, size_t(length - done), off_t(at + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += got;
    }
    return true;
}

// The hash of a file's first size bytes; empty when they cannot be read.
QByteArray hashOf(int fd, qint64 size)
{
    constexpr qint64 Chunk = 1 << 20;
    QCryptographicHash hash(HashKind);
    QByteArray bytes;
    for (qint64 at = 0; at < size; at += Chunk) {
        if (!readAt(fd, &bytes, at, qMin(Chunk, size - at)))
            return {};
        hash.addData(bytes);
    }
    return hash.result();
}

// Line by line, the path in hexadecimal, as a name may hold any byte but
// '/' and NUL; the old pieces' hashes last, as they are.
QByteArray written(const Record &record)
{
    return Heading + "\npath " + record.path.toHex() + "\ndrive " + QByteArray::number(record.drive)
           + "\ninode " + QByteArray::number(record.inode) + "\ngeneration "
           + QByteArray::number(record.generation) + "\nblock " + QByteArray::number(record.block)
           + "\nold-size " + QByteArray::number(record.oldSize) + "\nnew-size "
           + QByteArray::number(record.newSize) + "\nnew-hash " + record.newHash.toHex()
           + "\nold-hashes\n" + record.oldHashes;
}

bool read(int folder, Record *record)
{
    const Handle file(::openat(folder, QFile::encodeName(RecordName).constData(),
                               O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    QByteArray text;
    // Written whole before it takes its name: one of this kind is all there.
    if (!readAt(file.get(), &text, 0, fileStatus(file.get()).size)
        || !text.startsWith(Heading + '\n'))
        return false;
    const QByteArray hashesKey = "\nold-hashes\n";
    const qsizetype hashes = text.indexOf(hashesKey);
    record->oldHashes = text.mid(hashes + hashesKey.size());
    for (const QByteArray &line : text.left(hashes).split('\n')) {
        const QByteArray key = line.left(line.indexOf(' '));
        const QByteArray value = line.mid(key.size() + 1);
        if (key == "path")
            record->path = QByteArray::fromHex(value);
        else if (key == "drive")
            record->drive = value.toULongLong();
        else if (key == "inode")
            record->inode = value.toULongLong();
        else if (key == "generation")
            record->generation = value.toLongLong();
        else if (key == "block")
            record->block = value.toLongLong();
        else if (key == "old-size")
            record->oldSize = value.toLongLong();
        else if (key == "new-size")
            record->newSize = value.toLongLong();
        else if (key == "new-hash")
            record->newHash = QByteArray::fromHex(value);
    }
    return true;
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

enum class State { Old, New, CutMix, Other };

// What a file holds against its record and the new contents: each piece the
// old one or the new one at its place, its length the old, the new or one a
// growing rewrite passes through.
State stateOf(int target, int contents, const Record &record)
{
    const qint64 length = fileStatus(target).size;
    const qint64 oldSize = record.oldSize;
    const qint64 newSize = record.newSize;
    // A rewrite cuts to length only at its end; before, the file is as long
    // as it was, or longer.
    if (length < oldSize && length != newSize)
        return State::Other;
    bool allOld = true;
    bool allNew = length == newSize;
    QCryptographicHash hash(HashKind);
    QByteArray bytes;
    QByteArray wanted;
    qsizetype oldPiece = 0;
    for (qint64 at = 0; at < length;) {
        const qint64 end = pieceEnd(at, record.block, {oldSize, newSize});
        const qint64 cut = qMin(end, length);
        if (!readAt(target, &bytes, at, cut - at))
            return State::Other;
        // Past the old contents no hash is kept, and no piece is an old one.
        hash.reset();
        hash.addData(bytes);
        const bool isOld =
            record.oldHashes.mid(oldPiece++ * HashLength, HashLength) == hash.result();
        const bool isNew = readAt(contents, &wanted, at, cut - at) && wanted == bytes;
        if (!isOld && !isNew)
            return State::Other;
        allOld = allOld && isOld;
        allNew = allNew && isNew;
        at = cut;
    }
    return allNew ? State::New : allOld ? State::Old : State::CutMix;
}

} // namespace

OldContents hashPages(int target)
{
    OldContents old;
    old.seen = fileStatus(target);
    const qint64 block = blockFor(old.seen.size);
    QCryptographicHash hash(HashKind);
    QByteArray bytes;
    for (qint64 at = 0; at < old.seen.size; at += block) {
        if (!readAt(target, &bytes, at, qMin(block, old.seen.size - at)))
            return {};
        hash.reset();
        hash.addData(bytes);
        old.pageHashes += hash.result();
    }
    old.block = block;
    return old;
}

bool keep(PrivateFolder &folder, int from, int target, const QString &path, const OldContents &old)
{
    const int inside = folder.folderHandle();
    Record record;
    record.path = QFile::encodeName(path);
    record.drive = driveIdentity(target);
    record.inode = fileStatus(target).inode;
    record.generation = inodeGeneration(target);
    record.oldSize = fileStatus(target).size;
    record.newSize = fileStatus(from).size;
    record.block = blockFor(record.oldSize);
    record.newHash = hashOf(from, record.newSize);
    const FileStatus now = fileStatus(target);
    // A write since, of any kind, changes the time of the last change.
    const bool hashed = old.block == record.block && old.seen.changed == now.changed;
    QCryptographicHash hash(HashKind);
    QByteArray bytes;
    bool readable = !record.newHash.isEmpty();
    for (qint64 at = 0; readable && at < record.oldSize;) {
        const qint64 end = pieceEnd(at, record.block, {record.oldSize, record.newSize});
        // Only a page that the new length splits is read again.
        if (hashed && at % record.block == 0 && end == qMin(at + record.block, record.oldSize)) {
            record.oldHashes += old.pageHashes.mid(at / record.block * HashLength, HashLength);
        } else {
            readable = readAt(target, &bytes, at, end - at);
            hash.reset();
            hash.addData(bytes);
            record.oldHashes += hash.result();
        }
        at = end;
    }
    const Handle file = readable ? createIn(inside, UnfinishedRecordName, 0600) : Handle();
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

bool unchanged(int folder, int target)
{
    Record record;
    const Handle contents(::openat(folder, QFile::encodeName(ContentsName).constData(),
                                   O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    return read(folder, &record) && contents.isValid()
           && stateOf(target, contents.get(), record) == State::Old;
}

Judgement finish(int folder, const FileStatus &held, const FileStatus &input)
{
    Record record;
    if (!read(folder, &record))
        return {};
    const QString path = QFile::decodeName(record.path);
    const Handle contents(::openat(folder, QFile::encodeName(ContentsName).constData(),
                                   O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    // The new contents as they were kept, or nothing is written from them.
    if (hashOf(contents.get(), fileStatus(contents.get()).size) != record.newHash)
        return {Verdict::Later, path};
    const QFileInfo named(path);
    const Handle targetFolder = openFolder(named.path());
    const Handle target = openExisting(targetFolder.get(), named.fileName());
    const FileStatus now = fileStatus(target.get());
    const quint64 drive = driveIdentity(target.get());
    const qint64 generation = inodeGeneration(target.get());
    // A drive seen through a view that tells no identity is told by the
    // file's contents alone.
    if (now.inode != record.inode || (drive != 0 && record.drive != 0 && drive != record.drive)
        || (generation >= 0 && record.generation >= 0 && generation != record.generation))
        return {Verdict::Changed, path};
    const bool ours = held.inode == now.inode;
    WriterLock lock;
    if (!ours && !lock.take(now.inode))
        return {Verdict::Later, path};
    switch (stateOf(target.get(), contents.get(), record)) {
    case State::Old:
        return {Verdict::NeverBegan, path};
    case State::New:
        return {Verdict::Done, path};
    case State::Other:
        return {Verdict::Changed, path};
    case State::CutMix:
        break;
    }
    // Told by its inode, as the input may be seen through another view.
    if (input.inode == now.inode)
        return {Verdict::Input, path};
    return {overwrite(target.get(), contents.get()) ? Verdict::Done : Verdict::Later, path};
}

} // namespace Platform::Recovery
