// SPDX-License-Identifier: GPL-3.0-or-later
#include "StagedTargetScene.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>
#include <vector>

namespace {

// A stand-in sox that converts, then runs the commands on SoX's file, named
// in them as $staged: the file it was handed, by its path in the private folder.
QString swappingStaged(const QString &commands)
{
    // Only a successful real run gets past the first line; a failure passes on SoX's own exit
    // status. The empty loop leaves the last argument in $last, and stripping up to its final
    // slash gives a descriptor number, so an argument ending in /fd/7 yields 7. Reading
    // /proc/$$/fd/7 works because the shell inherited that descriptor.
    return QStringLiteral("\"$SOX\" \"$@\" || exit\n"
                          "for last; do :; done\n"
                          "staged=$(readlink \"/proc/$$/fd/${last##*/}\")\n")
           + commands;
}

// The table is built on the first call and the same vector is handed out afterwards, so the index
// that targets_data() stores still names the same row in targets(). Designated initializers must
// follow the order of TargetRow's fields. A failing QVERIFY or QCOMPARE in a row's lambda returns
// from that lambda only.
const std::vector<TargetRow> &targetRows()
{
    static const std::vector<TargetRow> rows{
        {.name = "a new file", .existing = false, .check = keepsModeAndGroup},
        {.name = "an existing file of mode 0600",
         .arrange = [](Scene &s) { QVERIFY(s.setMode(0600)); },
         .check = keepsModeAndGroup},
        {.name = "an existing file of mode 0640 and another group",
         .arrange =
             [](Scene &s) {
                 // A group of our own other than the one a new file gets, where there is one.
                 if (s.root)
                     s.group = NoGroup;
                 QVERIFY(chown(s.path, ::geteuid(), s.group));
                 QVERIFY(s.setMode(0640));
             },
         .check = keepsModeAndGroup},
        {.name = "a set-group-ID file with an ACL entry and an extended attribute",
         .arrange =
             [](Scene &s) {
                 if (s.root)
                     s.group = NoGroup;
                 // The owner and group are changed before the mode, because chown clears the
                 // set-group-ID bit of an executable file. In the opposite order the row would
                 // lose the very bit it is about.
                 QVERIFY(chown(s.path, ::geteuid(), s.group));
                 QVERIFY(s.setMode(02750));
                 // Adding the entry also recomputes the ACL mask as the union of the group's r-x
                 // and the new rw-, which is rwx. The group bits of st_mode then show the mask, so
                 // 02750 reads as 02770. That is why the check compares with the recorded mode and
                 // not with the literal.
                 QCOMPARE(
                     QProcess::execute(QStringLiteral("setfacl"), {"-m", "u:65534:rw", s.path}), 0);
                 // The length 4 stores "kept" without its terminating zero, which is the value the
                 // check expects back. Flags of 0 let the call create the attribute or replace it.
                 QCOMPARE(
                     ::setxattr(QFile::encodeName(s.path).constData(), "user.note", "kept", 4, 0),
                     0);
             },
         .check =
             [](const Scene &s) {
                 QCOMPARE(status(s.path).st_mode, s.before.st_mode);
                 QCOMPARE(status(s.path).st_gid, s.group);
                 // Without this the next comparison could pass with the entry missing on both
                 // sides.
                 QVERIFY(s.aclBefore.contains(QLatin1String("user:65534:rw-")));
                 QCOMPARE(aclOf(s.path), s.aclBefore);
                 QCOMPARE(attribute(s.path, "user.note"), QByteArray("kept"));
             }},
        {.name = "a file without an ACL in a folder whose new files get one",
         .arrange =
             [](Scene &s) {
                 // The -d entry is a default ACL: it does not touch the target that is already
                 // there, but files created in the folder from now on inherit it. A result made
                 // beside the target would therefore bring along an entry that the old file never
                 // had.
                 QCOMPARE(QProcess::execute(QStringLiteral("setfacl"),
                                            {"-d", "-m", "u:65534:rw", s.inFolder}),
                          0);
             },
         .check =
             [](const Scene &s) {
                 QCOMPARE(status(s.path).st_mode, s.before.st_mode);
                 QCOMPARE(aclOf(s.path), s.aclBefore);
                 // This confirms the starting point: the old target really had no such entry, so
                 // equal ACLs mean that the inherited one did not reach the result.
                 QVERIFY(!s.aclBefore.contains(QLatin1String("user:65534")));
             }},
        {.name = "a symbolic link to a file elsewhere",
         .existing = false,
         .arrange =
             [](Scene &s) {
                 QVERIFY(writeFile(s.linkedFile, Before));
                 // The link text is relative, so it is resolved from the folder that holds the
                 // link. No file may exist at the path yet, since QFile::link does not replace
                 // one; hence existing = false.
                 QVERIFY(QFile::link(QStringLiteral("card/ring.wav"), s.path));
                 s.written = s.linkedFile;
             },
         .check =
             [](const Scene &s) {
                 QVERIFY(QFileInfo(s.path).isSymLink());
                 QCOMPARE(QFileInfo(s.path).symLinkTarget(),
                          QFileInfo(s.linkedFile).absoluteFilePath());
                 // The result lands in the linked file's folder, so leftovers have to be looked
                 // for there as well as beside the link.
                 QCOMPARE(stagingFoldersIn(QFileInfo(s.linkedFile).path()), QStringList());
             }},
        {.name = "a link whose .. leads on from the real folder of the link, not the input",
         .existing = false,
         .arrange =
             [](Scene &s) {
                 // via/ring.wav read as text is the input; the kernel finds r2/song.wav.
                 s.input = s.folder.filePath(QStringLiteral("song.wav"));
                 QVERIFY(QFile::copy(s.original, s.input));
                 QVERIFY(s.folder.mkpath(QStringLiteral("r2/sub")));
                 // Because via is itself a link to r2/sub, the two ways to resolve the target part
                 // here. As text, via/../song.wav collapses to song.wav, the input. The kernel
                 // enters r2/sub first and goes up from there, to r2/song.wav. Taking the textual
                 // answer would overwrite the input or refuse a valid target.
                 QVERIFY(QFile::link(QStringLiteral("r2/sub"),
                                     s.folder.filePath(QStringLiteral("via"))));
                 QVERIFY(QFile::link(QStringLiteral("../song.wav"),
                                     s.folder.filePath(QStringLiteral("r2/sub/ring.wav"))));
                 s.path = s.folder.filePath(QStringLiteral("via/ring.wav"));
                 s.written = s.folder.filePath(QStringLiteral("r2/song.wav"));
             },
         .check =
             [](const Scene &s) {
                 QCOMPARE(contents(s.input), contents(s.original));
                 QVERIFY(
                     QFileInfo(s.folder.filePath(QStringLiteral("r2/sub/ring.wav"))).isSymLink());
             }},
        {.name = "a file with a second hard link",
         .arrange = [](Scene &s) { QVERIFY(s.hardLink()); },
         .check =
             [](const Scene &s) {
                 QCOMPARE(contents(s.secondLink), contents(s.path));
                 // A rename would give the path a new inode and leave the second name on the old
                 // contents. The same inode, with equal contents under both names, shows that the
                 // file was rewritten in place.
                 QCOMPARE(status(s.path).st_ino, s.before.st_ino);
             }},
        {.name = "a named pipe",
         .converted = false,
         .said = QStringLiteral("a named pipe"),
         .existing = false,
         .arrange =
             [](Scene &s) { QCOMPARE(::mkfifo(QFile::encodeName(s.path).constData(), 0644), 0); },
         .check =
             [](const Scene &s) {
                 // st_mode holds the file type as well as the permissions, so a pipe replaced by a
                 // regular file of the same permissions would fail here too.
                 QCOMPARE(status(s.path).st_mode, s.before.st_mode);
             }},
        {.name = "a read-only file",
         .converted = false,
         .said = QStringLiteral("write-protected"),
         .asNobody = true,
         .arrange = [](Scene &s) { ownedByNobody(s, 0444); },
         .check = leftAsItWas},
        {.name = "a file of another user, read-only for us",
         .converted = false,
         .said = QStringLiteral("write-protected"),
         .asNobody = true,
         .needsRoot = true,
         .arrange = [](Scene &s) { QVERIFY(s.setMode(0644)); },
         .check = leftAsItWas},
        {.name = "a file of another user that we may write",
         .asNobody = true,
         .needsRoot = true,
         .arrange = [](Scene &s) { QVERIFY(s.setMode(0666)); },
         .check = writtenInPlace},
        {.name = "a writable file in a folder we may not write",
         .asNobody = true,
         .readOnlyFolder = true,
         .arrange = [](Scene &s) { ownedByNobody(s, 0644); },
         .check = writtenInPlace},
        {.name = "a writable file in a folder we may not write, the cache held in memory",
         .converted = false,
         .said = QStringLiteral("in memory only"),
         .asNobody = true,
         .readOnlyFolder = true,
         .cacheInMemory = true,
         .arrange = [](Scene &s) { ownedByNobody(s, 0644); },
         .check = leftAsItWas},
        {.name = "a writable file in a folder we may not write, the cache's drive full",
         .converted = false,
         .said = QStringLiteral("could not be kept in"),
         .asNobody = true,
         .readOnlyFolder = true,
         // The result's own sync comes first, then its record's.
         .strace = {"trace=fsync", "inject=fsync:error=ENOSPC:when=2"},
         .arrange = [](Scene &s) { ownedByNobody(s, 0644); },
         .check =
             [](const Scene &s) {
                 // The injection goes by count, not by file: when=2 fails whichever fsync comes
                 // second. The trace has to show that it hit the record, target.new, or else a
                 // changed order of syncs would leave this row testing another failure.
                 QVERIFY2(contents(s.trace).contains("/target.new>) = -1 ENOSPC"),
                          contents(s.trace).constData());
                 leftAsItWas(s);
             }},
        {.name = "a hard-linked file swapped for a link to a private file during the run",
         .converted = false,
         .said = QStringLiteral("was replaced by another file"),
         .arrange =
             [](Scene &s) {
                 // The second link rules out a rename, so the program has to write through the
                 // target itself, which is where a swapped path would do harm.
                 QVERIFY(s.hardLink());
                 QVERIFY(writeFile(s.privateFile, "private", QFile::ReadOwner | QFile::WriteOwner));
                 s.startDirectory = s.folder.filePath(QStringLiteral("bin"));
                 QVERIFY(s.folder.mkdir(QStringLiteral("bin")));
                 QVERIFY(placeSox(s.startDirectory, QStringLiteral("\"$SOX\" \"$@\" || exit\n"
                                                                   "rm '%1' && ln -s '%2' '%1'")
                                                        .arg(s.path, s.privateFile)));
             },
         .check =
             [](const Scene &s) {
                 QCOMPARE(contents(s.privateFile), QByteArray("private"));
                 // The original inode is still reachable by its second name after the path was
                 // swapped. Its old contents show that the run wrote neither to the private file
                 // nor to the file that used to be the target.
                 QCOMPARE(contents(s.secondLink), Before);
             }},
        // SoX's file is read back and renamed by its name in the private
        // folder, which must still lead to the file SoX wrote through.
        {.name = "a new file whose staged result is swapped for a copy as SoX ends",
         .converted = false,
         .said = QStringLiteral("no longer the file created for it"),
         .existing = false,
         .arrange =
             [](Scene &s) {
                 s.startDirectory = s.folder.filePath(QStringLiteral("bin"));
                 QVERIFY(s.folder.mkdir(QStringLiteral("bin")));
                 // The copy has the same bytes and the same name but another inode, so comparing
                 // contents would notice nothing. Only a check of the file's identity can make
                 // this row fail with the expected message.
                 QVERIFY(placeSox(s.startDirectory, swappingStaged(QStringLiteral(
                                                        "cp \"$staged\" \"$staged.copy\" && "
                                                        "mv \"$staged.copy\" \"$staged\""))));
             },
         .check =
             [](const Scene &s) {
                 QVERIFY(!QFileInfo::exists(s.path));
             }},
        {.name = "a file whose staged result is swapped for a link to a private file as SoX ends",
         .converted = false,
         .said = QStringLiteral("no longer the file created for it"),
         .arrange =
             [](Scene &s) {
                 QVERIFY(writeFile(s.privateFile, "private", QFile::ReadOwner | QFile::WriteOwner));
                 s.startDirectory = s.folder.filePath(QStringLiteral("bin"));
                 QVERIFY(s.folder.mkdir(QStringLiteral("bin")));
                 // Here the staged name leads out of the private folder altogether. Following it
                 // could read the private file as the result, or move the link onto the target, so
                 // the check looks at both files.
                 QVERIFY(placeSox(
                     s.startDirectory,
                     swappingStaged(QStringLiteral("ln -sf '%1' \"$staged\"").arg(s.privateFile))));
             },
         .check =
             [](const Scene &s) {
                 QCOMPARE(contents(s.privateFile), QByteArray("private"));
                 QCOMPARE(contents(s.path), Before);
             }},
        {.name = "a name longer than the drive holds",
         .converted = false,
         .said = QStringLiteral("cannot hold a file of that name"),
         .existing = false,
         .arrange =
             [](Scene &s) {
                 // The name has 300 letters and 4 more characters for the suffix, 304 in all, over
                 // the 255 bytes that common Linux file systems allow for one name.
                 s.path =
                     s.folder.filePath(QString(300, QLatin1Char('n')) + QStringLiteral(".wav"));
             },
         .check =
             [](const Scene &s) {
                 QVERIFY(!QFileInfo::exists(s.path));
             }},
        {.name = "a hard-linked file on a drive with room for the result, not for the rewrite",
         .converted = false,
         .said = QStringLiteral("not enough room"),
         .drive = Drive::Tmpfs,
         .arrange =
             [](Scene &s) {
                 QVERIFY(s.hardLink());
                 // Room for SoX's result and the old contents' copy, but not for the
                 // target to grow to the result's length.
                 const QString probe = s.folder.filePath(QStringLiteral("probe.wav"));
                 // A trial conversion of the same input at the same rate measures how long the
                 // result will be, so the room left below follows the converter's output instead
                 // of a fixed number.
                 QCOMPARE(run(s.helper, {QString(), s.threeSeconds, probe, QStringLiteral("8000")})
                              .exitCode,
                          0);
                 s.input = s.threeSeconds;
                 const qint64 page = 4096;
                 // The size is rounded up to whole pages, as tmpfs stores files, and one page is
                 // added for the copy of the old contents. A probe of 10000 bytes gives 14095 /
                 // 4096 = 3 pages, or 12288 bytes, and 16384 with the extra page.
                 const qint64 room = (QFileInfo(probe).size() + page - 1) / page * page + page;
                 QVERIFY(writeFile(QDir(s.drive).filePath(QStringLiteral("filler")),
                                   QByteArray(freeBytes(s.drive) - room, 'x')));
                 // The row depends on an exact margin. Free space and room are both whole pages,
                 // so the filler leaves exactly the wanted amount; anything else would let the
                 // conversion fail at an earlier step or succeed.
                 QCOMPARE(freeBytes(s.drive), room);
             },
         .check =
             [](const Scene &s) {
                 QCOMPARE(contents(s.secondLink), Before);
                 leftAsItWas(s);
             }},
        {.name = "a file on a drive mounted read-only",
         .converted = false,
         .said = QStringLiteral("mounted read-only"),
         .drive = Drive::Tmpfs,
         .arrange =
             [](Scene &s) {
                 // This has to be the last step of the arrangement, as nothing can be written
                 // through the mount afterwards. With bind, the remount changes this mount point's
                 // own flag.
                 QCOMPARE(
                     QProcess::execute(QStringLiteral("mount"), {"-o", "remount,bind,ro", s.drive}),
                     0);
             },
         .check = leftAsItWas},
        {.name =
             "a hard-linked file on an ext4 drive too full for its rewrite, its blocks given back",
         .converted = false,
         .said = QStringLiteral("not enough room"),
         .drive = Drive::Ext4,
         .arrange =
             [](Scene &s) {
                 QVERIFY(s.hardLink());
                 // Room for the result, and for a part of the target's growth,
                 // which a reservation takes before it fails.
                 s.input = s.minute;
                 const qint64 size = resultSize(s, s.input);
                 QVERIFY(size > 0);
                 // The margin over the result is 16 * 4096 = 65536 bytes. The result fits, but a
                 // target that has to grow by more than this margin cannot get all its blocks.
                 QVERIFY(leaveRoom(s.drive, size + 16 * 4096));
                 s.freeBefore = freeBytes(s.drive);
             },
         .check =
             [](const Scene &s) {
                 leftAsItWas(s);
                 // Blocks reserved beyond the end of a file change neither its length nor its
                 // contents, so leftAsItWas alone might miss them. The block count shows whether a
                 // failed reservation was undone.
                 QCOMPARE(status(s.path).st_blocks, s.before.st_blocks);
                 // sync -f flushes the whole file system that holds the path, so that pending
                 // allocations and releases are settled before free space is compared with the
                 // earlier figure.
                 QCOMPARE(QProcess::execute(QStringLiteral("sync"), {"-f", s.drive}), 0);
                 QCOMPARE(freeBytes(s.drive), s.freeBefore);
             }},
        {.name = "a sparse hard-linked file on an ext4 drive with room for the result, not for "
                 "filling its holes",
         .converted = false,
         .said = QStringLiteral("not enough room"),
         .drive = Drive::Ext4,
         .arrange =
             [](Scene &s) {
                 // Longer than the result, but mostly holes.
                 QVERIFY(QFile::resize(s.path, 4 << 20));
                 QVERIFY(s.hardLink());
                 s.input = s.minute;
                 // Comparing lengths would suggest that the 4 MiB target needs no more space. Its
                 // holes have no blocks behind them, however, and filling them for a result of
                 // this size takes about as much again as the result itself.
                 const qint64 size = resultSize(s, s.input);
                 QVERIFY(size > 0);
                 QVERIFY(leaveRoom(s.drive, size + 16 * 4096));
             },
         .check =
             [](const Scene &s) {
                 // Resizing added a hole that reads as zeros, so the untouched file is the old
                 // contents followed by zeros up to 4194304 bytes. The block count after it tells
                 // a hole from zeros that were really written.
                 QCOMPARE(contents(s.path), Before + QByteArray((4 << 20) - Before.size(), '\0'));
                 QCOMPARE(status(s.path).st_blocks, s.before.st_blocks);
             }},
        // Its result waits in the cache, on another drive, which the kernel
        // copies from by sendfile where copy_file_range refuses to cross.
        {.name = "a file on its own ext4 drive in a folder we may not write, its result in "
                 "the cache on another drive",
         .asNobody = true,
         .drive = Drive::Ext4,
         .arrange = [](Scene &s) { ownedByNobody(s, 0644); },
         .check = writtenInPlace},
        // Its result waits in the cache, on another drive, so that the
        // rewrite cannot share the result's blocks and must take new ones.
        {.name = "a file on btrfs in a folder we may not write, longer than the result, with room "
                 "for half of it",
         .converted = false,
         .said = QStringLiteral("not enough room"),
         .asNobody = true,
         .drive = Drive::Btrfs,
         .arrange =
             [](Scene &s) {
                 // Real bytes are written here, not a hole, so that the target owns its blocks.
                 // The write comes before the file is handed to the other user.
                 QVERIFY(writeFile(s.path, QByteArray(4 << 20, 'o')));
                 ownedByNobody(s, 0644);
                 // A result of megabytes, far more than what the drive's
                 // metadata takes of the same room meanwhile.
                 s.input = s.folder.filePath(QStringLiteral("minutes.wav"));
                 // 300 seconds at 8000 samples a second on one channel make 2400000 samples,
                 // enough for a result of megabytes. The tone comes from SoX's synth effect, so no
                 // large sample file is needed.
                 QCOMPARE(
                     QProcess::execute(installedSox(), {"-V1", "-n", "-r", "8000", "-c", "1",
                                                        s.input, "synth", "300", "sine", "440"}),
                     0);
                 const qint64 size = resultSize(s, s.input);
                 QVERIFY(size > 0);
                 QVERIFY(leaveRoom(s.drive, size / 2));
             },
         .check =
             [](const Scene &s) {
                 QCOMPARE(contents(s.path), QByteArray(4 << 20, 'o'));
                 // Together with the unbroken run of 'o' this shows that the shortage was found
                 // before the old contents were touched: one new byte in the same inode would fail
                 // the comparison.
                 QCOMPARE(status(s.path).st_ino, s.before.st_ino);
             }},
        {.name = "a hard-linked file on a drive that fills at the rewrite's first write",
         .converted = false,
         .said = QStringLiteral("not enough room for the converted file on that drive"),
         .strace = {"trace=copy_file_range", "inject=copy_file_range:error=ENOSPC"},
         .arrange = [](Scene &s) { QVERIFY(s.hardLink()); },
         .check =
             [](const Scene &s) {
                 leftAsItWas(s);
                 QCOMPARE(contents(s.secondLink), Before);
             }},
        // A full drive beside the target is the target's own, not a cache's.
        {.name = "a hard-linked file whose drive cannot keep the result while it is rewritten",
         .converted = false,
         .said = QStringLiteral("not enough room for the converted file on that drive"),
         .strace = {"trace=fsync", "inject=fsync:error=ENOSPC:when=2"},
         .arrange = [](Scene &s) { QVERIFY(s.hardLink()); },
         .check =
             [](const Scene &s) {
                 QVERIFY2(contents(s.trace).contains("/target.new>) = -1 ENOSPC"),
                          contents(s.trace).constData());
                 leftAsItWas(s);
             }},
        // SoX's file is synced beside its check, and the rename waits for that
        // sync's verdict.
        {.name = "a file renamed over on a drive that cannot keep the result",
         .converted = false,
         .said = QStringLiteral("not enough room for the converted file on that drive"),
         .strace = {"trace=fsync", "inject=fsync:error=ENOSPC"},
         .check =
             [](const Scene &s) {
                 // This injection has no when=, so every traced fsync fails. The trace must show
                 // the failure on the staged sound.wav, the sync that has to stop the rename
                 // before the target loses its old contents.
                 QVERIFY2(contents(s.trace).contains("/sound.wav>) = -1 ENOSPC"),
                          contents(s.trace).constData());
                 leftAsItWas(s);
             }},
        {.name = "a new file whose folder fails to reach the disk after the rename",
         .converted = false,
         // The file was named all the same: never "no file was written".
         .said = QStringLiteral("did not confirm that the change is on the disk: Input/output "
                                "error; a power cut could still undo it."),
         .existing = false,
         .strace = {"trace=fsync", "inject=fsync:error=EIO"},
         .arrange =
             [](Scene &s) {
                 // The -P filter limits tracing, and with it the injection, to calls that concern
                 // this folder. Without it the staged file's own fsync would fail first, and the
                 // run would end before the rename that this row is about.
                 s.traceFilter = {"-P", s.inFolder};
             },
         .check =
             [](const Scene &s) {
                 QVERIFY2(contents(s.trace).contains("EIO (Input/output error) (INJECTED)"),
                          contents(s.trace).constData());
                 // Although the run reports a failure, the rename has already happened, so a
                 // complete converted file must stand at the path.
                 QCOMPARE(phoneHeaderProblem(contents(s.path), 8000), QString());
             }},
        {.name = "the input swapped for a named pipe once it was checked",
         .existing = false,
         .arrange =
             [](Scene &s) {
                 s.input = s.folder.filePath(QStringLiteral("in.wav"));
                 QVERIFY(QFile::copy(s.original, s.input));
                 s.startDirectory = s.folder.filePath(QStringLiteral("bin"));
                 QVERIFY(s.folder.mkdir(QStringLiteral("bin")));
                 // A SoX that opened the pipe by its name would wait for a writer.
                 QVERIFY(
                     placeSox(s.startDirectory, QStringLiteral("rm '%1' && mkfifo '%1' || exit\n"
                                                               "exec timeout 20 \"$SOX\" \"$@\"")
                                                    .arg(s.input)));
             },
         .check =
             [](const Scene &s) {
                 // This proves that the swap took place. The conversion can then only have
                 // succeeded by reading the file that was open before it; a SoX stuck on the pipe
                 // is ended by the 20 second timeout and fails the run.
                 QVERIFY(S_ISFIFO(status(s.input).st_mode));
             }},
        {.name = "the input itself, seen through a FUSE view of its folder",
         .converted = false,
         .said = QStringLiteral("holds exactly what the input file"),
         .existing = false,
         .unmet = withoutFuse,
         .arrange = [](Scene &s) { inputThroughFuse(s, QStringLiteral("in.wav")); },
         .check = inputUntouched},
        {.name = "a hard link of the input, seen through a FUSE view of its folder",
         .converted = false,
         .said = QStringLiteral("holds exactly what the input file"),
         .existing = false,
         .unmet = withoutFuse,
         .arrange = [](Scene &s) { inputThroughFuse(s, QStringLiteral("link.wav")); },
         .check = inputUntouched},
        // A file system such as a FUSE one refuses the flag that makes a
        // rename refuse to replace.
        {.name = "a new file on a drive that cannot promise a rename replaces nothing",
         .existing = false,
         .strace = {"trace=renameat2", "inject=renameat2:error=EINVAL"},
         .check =
             [](const Scene &s) {
                 // The trace shows that the no-replace rename was tried and refused, so the
                 // success came by another way of naming the file.
                 QVERIFY2(contents(s.trace).contains("RENAME_NOREPLACE) = -1 EINVAL"),
                          contents(s.trace).constData());
                 // The mask 07777 drops the file type bits and keeps the permissions with the
                 // set-ID and sticky bits, to compare with a plain mode.
                 QCOMPARE(status(s.path).st_mode & 07777, s.mode);
             }},
    };
    return rows;
}

} // namespace

// What the checked result does to the target it replaces, seen from outside a
// real conversion.
class TestStagedTarget : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs each private slot as a test, initTestCase() first, and calls a slot ending in
    // _data to make the rows for its namesake. A helper method must therefore not be declared in
    // this section.
    void initTestCase();
    void targets_data();
    void targets();
    void resultReachesTheDiskBeforeItsName_data();
    void resultReachesTheDiskBeforeItsName();
    void outcomeBeforeTheSweepEnds_data();
    void outcomeBeforeTheSweepEnds();
    void runsSideBySide();
    void soxEndsWithTheProgram();

private:
    // The directory is removed when the test object is destroyed, so the files made in it last
    // through all the tests.
    QTemporaryDir m_dir;
    RowFiles m_files;
};

void TestStagedTarget::initTestCase()
{
    makeRowFiles(m_dir, &m_files);
}

void TestStagedTarget::targets_data()
{
    // The column carries the row's index, since QFETCH needs a type known to Qt's meta-type
    // system. The row's name becomes the data tag, by which a single row can be run, so names
    // should stay distinct.
    QTest::addColumn<int>("row");
    const std::vector<TargetRow> &rows = targetRows();
    for (size_t i = 0; i < rows.size(); ++i)
        QTest::newRow(rows[i].name) << int(i);
}

void TestStagedTarget::targets()
{
    QFETCH(int, row);
    runTargetRow(targetRows().at(size_t(row)), m_files);
}

void TestStagedTarget::resultReachesTheDiskBeforeItsName_data()
{
    QTest::addColumn<bool>("inPlace");
    QTest::newRow("renamed over the target") << false;
    QTest::newRow("written in place, the result kept whole meanwhile") << true;
}

// The conversion runs under strace, and the order of its calls is read from the log: findCall()
// gives positions in the list of lines, and a larger position means a later call. Either way of
// replacing the target has its own sequence.
void TestStagedTarget::resultReachesTheDiskBeforeItsName()
{
    QFETCH(bool, inPlace);
    if (!tracerWorks())
        QSKIP("strace cannot trace here");
    QTemporaryDir scratch;
    const QString target = QDir(scratch.path()).filePath(QStringLiteral("ring.wav"));
    const QString log = QDir(scratch.path()).filePath(QStringLiteral("trace"));
    QVERIFY(writeFile(target, Before));
    // The extra hard link is what selects the in-place path; everything else is the same in both
    // rows.
    if (inPlace)
        QCOMPARE(::link(QFile::encodeName(target).constData(),
                        QFile::encodeName(target + QStringLiteral(".2")).constData()),
                 0);
    // A sanitizer build's leak check cannot run under a tracer.
    const ScopedVariable noLeakCheck("ASAN_OPTIONS", "detect_leaks=0");
    // -f follows child processes and threads, and -y prints the path behind each descriptor, as in
    // fsync(5</tmp/x>). The patterns below match those paths, so they depend on -y. A call missing
    // from the trace list cannot be found in the log.
    const Outcome outcome =
        run(QStringLiteral("strace"),
            QStringList{"-f", "-y", "-e",
                        "trace=fsync,fdatasync,rename,renameat,renameat2,copy_file_range,unlinkat",
                        "-o", log, m_files.helper, QString(), m_files.input, target,
                        QStringLiteral("8000")});
    QCOMPARE(outcome.exitCode, 0);

    const QStringList calls = QString::fromLocal8Bit(contents(log)).split(QLatin1Char('\n'));
    const QString shown = calls.join(QLatin1Char('\n'));
    const QString folder = QRegularExpression::escape(scratch.path());
    const QString file = QRegularExpression::escape(target);
    const QString staging = folder + QStringLiteral("/\\.wavoria-\\w{6}");
    // The closing bracket right after the folder's path keeps this from matching a sync of the
    // staging folder or of a file inside it.
    const QString folderSynced = QStringLiteral("fsync\\(\\d+<%1>\\) = 0").arg(folder);
    // Each folder reaches the disk once.
    QCOMPARE(calls.filter(QRegularExpression(folderSynced)).size(), 1);
    const qsizetype flushed =
        findCall(calls, QStringLiteral("fsync\\(\\d+<%1/sound\\.wav>\\) = 0").arg(staging), 0);
    if (!inPlace) {
        // The staged file's contents, then its new name, then the folder's
        // entry with the staging folder gone.
        const qsizetype renamed = findCall(
            calls,
            QStringLiteral("renameat\\(\\d+<%1>, \"sound\\.wav\", \\d+<%2>, \"ring\\.wav\"\\) = 0")
                .arg(staging, folder),
            flushed);
        // Searching from the rename onwards means that a sync of the folder made too early does
        // not count.
        const qsizetype entry = findCall(calls, folderSynced, renamed);
        QVERIFY2(flushed >= 0 && renamed > flushed && entry > renamed, qPrintable(shown));
        return;
    }
    // The result and its record on the disk under their names before the
    // target's first byte changes; the target on the disk before they go.
    const qsizetype recorded = findCall(
        calls, QStringLiteral("fsync\\(\\d+<%1/target\\.new>\\) = 0").arg(staging), flushed);
    const qsizetype named = findCall(
        calls,
        QStringLiteral("renameat\\(\\d+<%1>, \"sound\\.wav\", \\d+<%1>, \"converted\\.wav\"\\) = 0")
            .arg(staging),
        recorded);
    // Syncing a file does not make its name durable, so the staging folder is synced too, after
    // converted.wav got its name in it.
    const qsizetype onDisk =
        findCall(calls, QStringLiteral("fsync\\(\\d+<%1>\\) = 0").arg(staging), named);
    // The search starts at the top of the log, not after the last step found, so that a write made
    // too early is found and fails the order check. The target must be the third argument, the
    // destination; copying its old contents out does not match.
    const qsizetype firstWrite = findCall(
        calls, QStringLiteral("copy_file_range\\(\\d+<[^>]*>, [^,]*, \\d+<%1>").arg(file), 0);
    const qsizetype synced =
        findCall(calls, QStringLiteral("fsync\\(\\d+<%1>\\) = 0").arg(file), firstWrite);
    // This too searches from the start, so a result dropped before the target was synced shows up
    // as out of order.
    const qsizetype dropped = findCall(
        calls, QStringLiteral("unlinkat\\(\\d+<%1>, \"converted\\.wav\", 0\\) = 0").arg(staging),
        0);
    QVERIFY2(flushed >= 0 && recorded > flushed && named > recorded && onDisk > named
                 && firstWrite > onDisk && synced > firstWrite && dropped > synced,
             qPrintable(shown));
}

void TestStagedTarget::outcomeBeforeTheSweepEnds_data()
{
    QTest::addColumn<bool>("inPlace");
    QTest::newRow("renamed over the target") << false;
    QTest::newRow("written in place") << true;
}

// A killed run's folder beside the target, its removal held: the outcome is
// told all the same, and the program ends only once the folder is gone.
void TestStagedTarget::outcomeBeforeTheSweepEnds()
{
    QFETCH(bool, inPlace);
    if (!tracerWorks())
        QSKIP("strace cannot trace here");
    QTemporaryDir scratch;
    Scene s;
    s.folder = QDir(scratch.path());
    s.path = s.folder.filePath(QStringLiteral("ring.wav"));
    s.secondLink = s.folder.filePath(QStringLiteral("second.wav"));
    s.cache = s.folder.filePath(QStringLiteral("cache"));
    s.helper = m_files.helper;
    QVERIFY(writeFile(s.path, Before));
    if (inPlace)
        QVERIFY(s.hardLink());
    s.before = status(s.path);
    const QString leftover = s.folder.filePath(QStringLiteral(".wavoria-AbCdEf"));
    // The folder is made to look like one a killed run left: the staging name pattern, mode 0700
    // set explicitly because mkdir's mode depends on the umask, and a staged file inside. Nothing
    // holds a lock on it, so a run may sweep it.
    QVERIFY(s.folder.mkdir(QStringLiteral(".wavoria-AbCdEf")));
    QCOMPARE(::chmod(QFile::encodeName(leftover).constData(), 0700), 0);
    QVERIFY(writeFile(leftover + QStringLiteral("/sound.wav"), {}));
    QString said;
    convertWithSweepHeld(s, leftover, 1, m_files.input, s.path, &said, [&] {
        QVERIFY2(said.startsWith(QLatin1String("Converted:")), qPrintable(said));
        QCOMPARE(phoneHeaderProblem(contents(s.path), 8000), QString());
        // A rename brings in another inode and a rewrite keeps the old one, so the comparison must
        // come out equal to inPlace.
        QCOMPARE(status(s.path).st_ino == s.before.st_ino, inPlace);
        // The leftover still being there shows that the outcome was told before its removal, not
        // merely soon after.
        QVERIFY(QFileInfo::exists(leftover));
    });
    QCOMPARE(stagingFoldersIn(s.folder.path()), QStringList());
}

void TestStagedTarget::runsSideBySide()
{
    // Each run sweeps the folder as the others make theirs; a few rounds, as
    // the moments at stake last microseconds.
    QTemporaryDir scratch;
    const QDir folder(scratch.path());
    // Four rounds of 16 processes make 64 runs. The first round creates ring-0.wav to ring-15.wav;
    // the later ones replace them, so both new and existing targets meet the concurrent sweeps.
    for (int round = 0; round < 4; ++round) {
        std::vector<std::unique_ptr<QProcess>> runs;
        for (int i = 0; i < 16; ++i) {
            runs.push_back(std::make_unique<QProcess>());
            runs.back()->setProcessChannelMode(QProcess::MergedChannels);
            runs.back()->start(m_files.helper,
                               {QString(), m_files.input,
                                folder.filePath(QStringLiteral("ring-%1.wav").arg(i)),
                                QStringLiteral("8000")});
        }
        // All the processes are started before the first wait, so they overlap, and waiting in
        // order does not serialize them. The merged output explains a failure.
        for (const auto &run : runs) {
            QVERIFY(run->waitForFinished(60000));
            QVERIFY2(run->exitCode() == 0, run->readAll().constData());
        }
    }
    QCOMPARE(stagingFoldersIn(folder.path()), QStringList());
}

void TestStagedTarget::soxEndsWithTheProgram()
{
    QTemporaryDir scratch;
    const QDir folder(scratch.path());
    const QString target = folder.filePath(QStringLiteral("ring.wav"));
    const QString pidFile = folder.filePath(QStringLiteral("sox.pid"));
    QVERIFY(writeFile(target, Before));
    // The script writes its own process ID, and exec then replaces the shell with sleep under the
    // same ID, so the number read later names the process that must end.
    QVERIFY(placeSox(scratch.path(), QStringLiteral("echo $$ > '%1'\nexec sleep 30").arg(pidFile)));

    QProcess program;
    program.start(m_files.helper, {scratch.path(), m_files.input, target, QStringLiteral("8000")});
    QVERIFY(program.waitForStarted());
    // The shell creates the file before echo fills it, so the test waits for contents, not for the
    // file to exist.
    QTRY_VERIFY_WITH_TIMEOUT(!contents(pidFile).trimmed().isEmpty(), 10000);
    const pid_t sox = contents(pidFile).trimmed().toInt();
    QCOMPARE(stagingFoldersIn(folder.path()).size(), 1);
    ::kill(program.processId(), SIGKILL);
    QVERIFY(program.waitForFinished());
    // SIGKILL gives the program no chance to stop its child itself. The wait of 10 seconds is
    // shorter than the 30 second sleep, so the process cannot pass by simply finishing.
    QTRY_VERIFY_WITH_TIMEOUT(isGone(sox), 10000);
    QCOMPARE(contents(target), Before);

    // The killed run's staging folder goes with the next run into the folder;
    // a live run's, and a file of the user's that looks alike, stay.
    const QStringList abandoned = stagingFoldersIn(folder.path());
    QCOMPARE(abandoned.size(), 1);
    QVERIFY(folder.mkdir(QStringLiteral(".wavoria-AbCdEf")));
    QProcess holder;
    // flock takes the lock on the folder before it starts the command, so the word "locked" can
    // only arrive once the lock is held. Waiting for that output keeps the next run from sweeping
    // too early.
    holder.start(QStringLiteral("flock"),
                 {folder.filePath(QStringLiteral(".wavoria-AbCdEf")), QStringLiteral("sh"),
                  QStringLiteral("-c"), QStringLiteral("echo locked; exec sleep 30")});
    QVERIFY(holder.waitForReadyRead(10000));
    QVERIFY(writeFile(folder.filePath(QStringLiteral(".wavoria-notes")), "mine"));
    QVERIFY(QFile::remove(folder.filePath(QStringLiteral("sox"))));
    const Outcome next =
        run(m_files.helper, {scratch.path(), m_files.input, target, QStringLiteral("8000")});
    // The holder is stopped only after the run has ended, so the lock covers the whole of its
    // sweep.
    holder.kill();
    holder.waitForFinished();
    QCOMPARE(next.exitCode, 0);
    // The abandoned folder is gone, while the locked folder and the plain file with the same
    // prefix remain.
    QCOMPARE(stagingFoldersIn(folder.path()),
             (QStringList{QStringLiteral(".wavoria-AbCdEf"), QStringLiteral(".wavoria-notes")}));
}

// The guiless main creates a QCoreApplication, which needs no display.
QTEST_GUILESS_MAIN(TestStagedTarget)
#include "tst_StagedTarget.moc"
