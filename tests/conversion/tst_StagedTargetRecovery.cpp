// SPDX-License-Identifier: GPL-3.0-or-later
#include "StagedTargetScene.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Drives real conversions, kills or blocks many of them at a chosen system call with strace, and
// then checks the bytes on disk and the messages of the run that follows. Each case is an entry in
// one static table: its arrange function shapes the Scene, and its check function judges what was
// left and usually starts the next run itself. recovery_data() hands out indexes into that table
// and recovery() passes the entry at that index to runTargetRow(). The helpers share one
// convention: exactly one staging folder in s.inFolder is the kept one, and its converted.wav must
// be read before another run, which may remove it.
QString keptFolder(const Scene &s)
{
    // Zero folders and several folders both give an empty string, so a check for a non-empty name
    // also proves that no second folder was left beside the kept one.
    const QStringList kept = stagingFoldersIn(s.inFolder);
    return kept.size() == 1 ? QDir(s.inFolder).filePath(kept.first()) : QString();
}

QByteArray keptResult(const Scene &s)
{
    return contents(keptFolder(s) + QStringLiteral("/converted.wav"));
}

// The next Convert into the row's folder, into a file of its own.
Outcome nextRun(const Scene &s, const QString &input)
{
    // The target is other.wav and not s.path, so whatever happens to s.path comes from the sweep
    // of the folder and not from this conversion's own writing.
    return run(s.helper, {QString(), input, QDir(s.inFolder).filePath(QStringLiteral("other.wav")),
                          QStringLiteral("8000")});
}

// A row whose rewrite stopped part way, the result kept whole: the next run
// into the folder, with another target, finishes it, leaves nothing and
// has nothing more to say.
void finishedByTheNextRun(const Scene &s)
{
    // Read before the next run, because a run that finishes the rewrite also removes the folder
    // that holds these bytes. A failed QCOMPARE or QVERIFY returns from the function it stands in,
    // which is why these helpers return void.
    const QByteArray converted = keptResult(s);
    QCOMPARE(phoneHeaderProblem(converted, 8000), QString());
    // The original sound is the input here, not s.path: a cut target that is itself the input is
    // left unfinished, as one of the rows below shows.
    const Outcome next = nextRun(s, s.original);
    QCOMPARE(next.exitCode, 0);
    QVERIFY2(!next.said.contains(QLatin1String("earlier")), qPrintable(next.said));
    QCOMPARE(contents(s.path), converted);
    // Equal bytes under the second name show that the file was written in place. A new file
    // renamed over s.path would leave the old contents here.
    QCOMPARE(contents(s.secondLink), converted);
    // An empty list covers two folders at once, the one the killed run left and the one the next
    // run made for itself.
    QCOMPARE(stagingFoldersIn(s.inFolder), QStringList());
}

// Longer than a result, over several pages: a rewrite cut short before the
// cut to length leaves the result's bytes over its first ones.
const QByteArray LongBefore = QByteArray(3 * 4096 + 123, 'o');

// A hard-linked target of LongBefore, its rewrite killed at the cut to length.
void cutAtItsLength(Scene &s)
{
    // The 12411 bytes are written before the second link is made. The -P filter then limits strace
    // to calls on this one path, so an injected ftruncate or fsync does not strike calls on other
    // files.
    QVERIFY(writeFile(s.path, LongBefore));
    QVERIFY(s.hardLink());
    s.traceFilter = {"-P", s.path};
}

// Checks the cut that cutAtItsLength() leaves: the result over the old bytes.
void cutMixLeft(const Scene &s)
{
    const QByteArray converted = keptResult(s);
    // An empty result would let the comparison below pass on a target nobody touched, as converted
    // + LongBefore.mid(0) is just LongBefore. A result of 12411 bytes or more would leave no old
    // tail to recognise.
    QVERIFY(!converted.isEmpty() && converted.size() < LongBefore.size());
    // With a result of 5000 bytes, for example, the file must hold those 5000 and then the old
    // bytes 5000 to 12410, still 12411 in all. This proves that the kill came after the last write
    // and before the cut to length.
    QCOMPARE(contents(s.path), converted + LongBefore.mid(converted.size()));
}

// What the next run does with a file that is no longer a cut mix of its
// rewrite, now holding now: it writes nothing into it, keeps the result, and
// tells where it waits. The folder stays for the user.
void leftAloneAndTold(const Scene &s, const QString &name, const QByteArray &now,
                      const QString &said)
{
    // The folder's name is taken before the run so that the message and the folder list afterwards
    // can be held against it. The caller's now is likewise read before the call, so it shows the
    // state the next run found.
    const QString folder = keptFolder(s);
    QVERIFY(!folder.isEmpty());
    const Outcome next = nextRun(s, s.original);
    QCOMPARE(next.exitCode, 0);
    // The message must name s.path even where the bytes now live under another name, because that
    // is the name the interrupted run was given.
    QVERIFY2(next.said.contains(said)
                 && next.said.contains(folder + QStringLiteral("/converted.wav"))
                 && next.said.contains(s.path),
             qPrintable(next.said));
    // The name may differ from s.path: rows that replace or rename the target pass the name under
    // which the bytes in question can still be reached.
    QCOMPARE(contents(name), now);
    // Comparing with the exact name shows both that the old folder survived and that the next run
    // removed its own.
    QCOMPARE(stagingFoldersIn(s.inFolder), QStringList{QFileInfo(folder).fileName()});
}

const QString ChangedSince = QStringLiteral("has since been changed, moved or replaced");

// Mounts a row's drive folder once more, from what mount is given.
bool mountAgain(const QStringList &from, const QString &on)
{
    // The folder is appended last, so {"--bind", real} becomes mount --bind real on, and {device}
    // becomes mount device on. If umount fails, mount is not tried, since it would only stack a
    // second mount over the first.
    return QProcess::execute(QStringLiteral("umount"), {on}) == 0
           && QProcess::execute(QStringLiteral("mount"), from + QStringList{on}) == 0;
}

// The environment of a run of the row's own beside the row's: the same
// user's, with the same cache.
QProcessEnvironment withCache(const QString &cache)
{
    // Starts from the whole environment of the test, so PATH and the rest stay as they are.
    // Sharing the cache matters because the lock files of writers lie under it, and two runs with
    // different caches would not meet on the same lock.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), cache);
    return environment;
}

// Why a FUSE pass-through cannot be mounted here, if it cannot.

const std::vector<TargetRow> &recoveryRows()
{
    // Built once, on the first call, and handed out by reference, so an index taken in
    // recovery_data() still names the same row in recovery(). A field that a row leaves out keeps
    // the default of TargetRow. The lambdas capture nothing, so all state of a row has to travel
    // in its Scene.
    static const std::vector<TargetRow> rows{
        // Killed before its first byte: the file holds its old contents, so
        // the next run removes the result, writes nothing and says so.
        {.name = "a hard-linked file, its rewrite killed at its first write, then the next run",
         .converted = false,
         .said = QString(),
         .killed = true,
         .leavesFolder = true,
         .strace = {"trace=copy_file_range", "inject=copy_file_range:signal=KILL"},
         .arrange = [](Scene &s) { QVERIFY(s.hardLink()); },
         .check =
             [](const Scene &s) {
                 // Checked before the next run as well as after it: the first check shows that the
                 // kill came before any byte was written, the second that the next run added none.
                 QCOMPARE(contents(s.path), Before);
                 const Outcome next = nextRun(s, s.original);
                 // An earlier rewrite that came to nothing is reported but is no failure of this
                 // run, whose own target is other.wav.
                 QCOMPARE(next.exitCode, 0);
                 QVERIFY2(next.said.contains(QStringLiteral("into %1 was cut short before it "
                                                            "changed the file")
                                                 .arg(s.path)),
                          qPrintable(next.said));
                 QCOMPARE(contents(s.path), Before);
                 QCOMPARE(contents(s.secondLink), Before);
                 QCOMPARE(stagingFoldersIn(s.inFolder), QStringList());
             }},
        // Locked by a run still at work as the sweep looks for rewrites, then
        // judged once the run's outcome was told: what it found is told by
        // the run after it.
        {.name = "a hard-linked file, its rewrite killed at its first write, then found only "
                 "after the next run told its outcome",
         .converted = false,
         .said = QString(),
         .killed = true,
         .leavesFolder = true,
         .strace = {"trace=copy_file_range", "inject=copy_file_range:signal=KILL"},
         .arrange = [](Scene &s) { QVERIFY(s.hardLink()); },
         .check =
             [](const Scene &s) {
                 const QString kept = keptFolder(s);
                 QVERIFY(!kept.isEmpty());
                 QProcess holder;
                 // The shell opens the folder itself on descriptor 9 and locks it. With exec,
                 // sleep takes over the same process and keeps the descriptor, so killing that one
                 // process frees the lock. The word after the script is $0, and the folder is $1.
                 holder.start(QStringLiteral("sh"),
                              {"-c", "exec 9<\"$1\" && flock 9 && echo locked && exec sleep 60",
                               "sh", kept});
                 // Waiting for the word "locked" makes sure the lock is held before the conversion
                 // starts; without it the sweep might get there first.
                 QVERIFY(holder.waitForReadyRead(10000));
                 QString said;
                 // Its lock taken a second time after the rewrites were judged.
                 convertWithSweepHeld(s, kept, 2, s.original,
                                      QDir(s.inFolder).filePath(QStringLiteral("other.wav")), &said,
                                      [&] {
                                          holder.kill();
                                          // A flock lock goes away when the last descriptor on it
                                          // is closed, here as the process ends. Returning right
                                          // after kill() could let the sweep go on while the
                                          // folder is still locked.
                                          holder.waitForFinished();
                                      });
                 // The finding came too late for this run's message, so the message must hold the
                 // outcome alone.
                 QVERIFY2(said.startsWith(QLatin1String("Converted:"))
                              && !said.contains(QLatin1String("earlier")),
                          qPrintable(said));
                 // The folder has to outlive this run: with it gone, the following run would have
                 // nothing from which to tell the user what happened.
                 QVERIFY(QFileInfo::exists(kept));
                 const Outcome next = nextRun(s, s.original);
                 QVERIFY2(next.said.contains(QStringLiteral("into %1 was cut short before it "
                                                            "changed the file")
                                                 .arg(s.path)),
                          qPrintable(next.said));
                 QCOMPARE(contents(s.path), Before);
                 QCOMPARE(stagingFoldersIn(s.inFolder), QStringList());
             }},
        // The result over the first of the old bytes: a cut mix, finished.
        {.name = "a hard-linked file, its rewrite killed at its cut to length, then the next run",
         .converted = false,
         .said = QString(),
         .killed = true,
         .leavesFolder = true,
         .strace = {"trace=ftruncate", "inject=ftruncate:signal=KILL"},
         .arrange = cutAtItsLength,
         .check =
             [](const Scene &s) {
                 // Checks first that the kill struck at the intended point. Without this, a run
                 // that died earlier or later could still satisfy the final comparison and the row
                 // would test something else.
                 cutMixLeft(s);
                 finishedByTheNextRun(s);
             }},
        // Written whole and cut to its shorter length, its recovery folder
        // still there: nothing is written again.
        {.name = "a hard-linked file, killed as its rewrite goes to the disk, then the next run",
         .converted = false,
         .said = QString(),
         .killed = true,
         .leavesFolder = true,
         .strace = {"trace=fsync", "inject=fsync:signal=KILL"},
         .arrange = cutAtItsLength,
         .check =
             [](const Scene &s) {
                 const QByteArray converted = keptResult(s);
                 // No old tail is expected here, unlike in cutMixLeft(): the ftruncate had already
                 // gone through when the kill came at the fsync, so the 12411 bytes have shrunk to
                 // the length of the result.
                 QCOMPARE(contents(s.path), converted);
                 // Whole, it is an input like any other: read, and its folder gone.
                 const Outcome next = nextRun(s, s.path);
                 QCOMPARE(next.exitCode, 0);
                 QVERIFY2(!next.said.contains(QLatin1String("earlier")), qPrintable(next.said));
                 QCOMPARE(contents(s.path), converted);
                 QCOMPARE(stagingFoldersIn(s.inFolder), QStringList());
             }},
        // A power cut as the file grows may keep its length at any page.
        {.name = "a short hard-linked file, killed as its rewrite goes to the disk, then cut back "
                 "to a page as a power cut may leave it",
         .converted = false,
         .said = QString(),
         .killed = true,
         .leavesFolder = true,
         .strace = {"trace=fsync", "inject=fsync:signal=KILL"},
         .arrange =
             [](Scene &s) {
                 QVERIFY(s.hardLink());
                 // A longer sound over the short old contents makes the file grow. The rows built
                 // on cutAtItsLength() test the opposite direction, where it shrinks.
                 s.input = s.minute;
                 s.traceFilter = {"-P", s.path};
             },
         .check =
             [](const Scene &s) {
                 QVERIFY(keptResult(s).size() > 2 * 4096);
                 // Leaves the first two pages, 8192 bytes, of the finished file. The size check
                 // above matters because resize() would lengthen a smaller file with zeros instead
                 // of cutting it.
                 QVERIFY(QFile::resize(s.path, 2 * 4096));
                 finishedByTheNextRun(s);
             }},
        // This run's own target: finished before it is rewritten, or the
        // sweep of a later run would write the old result over the new.
        {.name = "a hard-linked file, its rewrite cut short, then converted into again",
         .converted = false,
         .said = QString(),
         .killed = true,
         .leavesFolder = true,
         .strace = {"trace=ftruncate", "inject=ftruncate:signal=KILL"},
         .arrange = cutAtItsLength,
         .check =
             [](const Scene &s) {
                 cutMixLeft(s);
                 // The result of the killed run is saved here, as its folder is gone by the time
                 // it is compared with the new contents.
                 const QByteArray earlier = keptResult(s);
                 // Its judging held past SoX's end, by a tracer, as it takes
                 // the folder's lock: the rewrite must still wait for it.
                 const ScopedVariable noLeakCheck("ASAN_OPTIONS", "detect_leaks=0");
                 // The path filter names the kept folder, so each flock call on it is held back 3
                 // seconds and locks elsewhere are not slowed. The helper then converts s.minute
                 // into s.path, the very file the earlier run left half written.
                 const Outcome next = run(QStringLiteral("strace"),
                                          {"-f", "-o", "/dev/null", "-P", keptFolder(s), "-e",
                                           "trace=flock", "-e", "inject=flock:delay_enter=3s",
                                           s.helper, QString(), s.minute, s.path, "8000"});
                 QCOMPARE(next.exitCode, 0);
                 QVERIFY2(!next.said.contains(QLatin1String("earlier")), qPrintable(next.said));
                 QCOMPARE(phoneHeaderProblem(contents(s.path), 8000), QString());
                 // This is the check on order. If the earlier result were written after the new
                 // one, the header would still be right and both links would still agree, but the
                 // contents would equal the earlier result.
                 QVERIFY(contents(s.path) != earlier);
                 QCOMPARE(contents(s.secondLink), contents(s.path));
                 QCOMPARE(stagingFoldersIn(s.inFolder), QStringList());
             }},
        {.name = "a hard-linked file, its rewrite cut short, while another run holds its lock",
         .converted = false,
         .said = QString(),
         .killed = true,
         .leavesFolder = true,
         .strace = {"trace=ftruncate", "inject=ftruncate:signal=KILL"},
         .arrange = cutAtItsLength,
         .check =
             [](const Scene &s) {
                 cutMixLeft(s);
                 const QByteArray cut = contents(s.path);
                 // As a run that has claimed the file holds it.
                 const QString writers = QDir(s.cache).filePath(QStringLiteral("wavoria/writers"));
                 QVERIFY(QDir().mkpath(writers));
                 // Sets the folder to owner access alone, whatever the umask of the test gave it.
                 QVERIFY(QFile::setPermissions(writers, QFile::ReadOwner | QFile::WriteOwner
                                                            | QFile::ExeOwner));
                 QProcess holder;
                 // The lock file is named after the target's inode number in decimal, so an inode
                 // 4711 is locked through writers/4711. Opening it with > creates it when it is
                 // not there yet. The sleep of 30 seconds bounds how long a forgotten holder could
                 // last.
                 holder.start(QStringLiteral("sh"),
                              {"-c", "exec 9>\"$1\" && flock 9 && echo locked && exec sleep 30",
                               "sh", QDir(writers).filePath(QString::number(s.before.st_ino))});
                 QVERIFY(holder.waitForReadyRead(10000));
                 const Outcome next = nextRun(s, s.original);
                 // The holder has to be gone before finishedByTheNextRun() below, whose run needs
                 // this lock to finish the rewrite.
                 holder.kill();
                 holder.waitForFinished();
                 QCOMPARE(next.exitCode, 0);
                 // While the lock is held the target must stay exactly as it was cut, and the
                 // folder must stay too, or the run after the release would have nothing to finish
                 // from.
                 QCOMPARE(contents(s.path), cut);
                 QVERIFY(!keptFolder(s).isEmpty());
                 finishedByTheNextRun(s);
             }},
        {.name = "a hard-linked file, its rewrite cut short, then written over in place",
         .converted = false,
         .said = QString(),
         .killed = true,
         .leavesFolder = true,
         .strace = {"trace=ftruncate", "inject=ftruncate:signal=KILL"},
         .arrange = cutAtItsLength,
         .check =
             [](const Scene &s) {
                 cutMixLeft(s);
                 QFile target(s.path);
                 // ReadWrite keeps the old contents, while WriteOnly alone would empty the file on
                 // opening. Bytes 9000 to 9005 lie inside the 12411, so length and inode stay the
                 // same and only the contents give the edit away.
                 QVERIFY(target.open(QIODevice::ReadWrite) && target.seek(9000)
                         && target.write("edited") == 6);
                 // QFile buffers its writes; closing it puts the six bytes into the file before
                 // contents() reads it on the next line.
                 target.close();
                 leftAloneAndTold(s, s.secondLink, contents(s.path), ChangedSince);
             }},
        // Its pages are hashed while SoX runs; what is written into it
        // meanwhile is what the rewrite is then proved against.
        {.name = "a hard-linked file written into by another program during the run, its rewrite "
                 "cut short, then the next run",
         .converted = false,
         .said = QString(),
         .killed = true,
         .leavesFolder = true,
         .strace = {"trace=ftruncate", "inject=ftruncate:signal=KILL"},
         .arrange =
             [](Scene &s) {
                 cutAtItsLength(s);
                 s.startDirectory = s.folder.filePath(QStringLiteral("bin"));
                 QVERIFY(s.folder.mkdir(QStringLiteral("bin")));
                 // The script runs the real sox first and stops with its status if that fails.
                 // Then dd writes six bytes at offset 9000, counted in bytes because of bs=1.
                 // Without conv=notrunc dd would cut the file at that offset and the old tail
                 // would be lost.
                 QVERIFY(placeSox(s.startDirectory,
                                  QStringLiteral("\"$SOX\" \"$@\" || exit\n"
                                                 "printf edited | dd of='%1' bs=1 seek=9000 "
                                                 "conv=notrunc status=none")
                                      .arg(s.path)));
             },
         .check =
             [](const Scene &s) {
                 const QByteArray converted = keptResult(s);
                 // cutMixLeft() does not fit here, as it expects a tail of plain old bytes.
                 // Whether the edit shows depends on the length of the result: one of 9003 bytes
                 // covers "edi" and leaves "ted" at the start of the tail, and one of 9006 or more
                 // hides it all. The copy is needed because replace() changes the array it is
                 // called on.
                 QCOMPARE(
                     contents(s.path),
                     converted
                         + QByteArray(LongBefore).replace(9000, 6, "edited").mid(converted.size()));
                 finishedByTheNextRun(s);
             }},
        // Told by its heading, a record of another kind proves nothing to this one.
        {.name = "a hard-linked file, its rewrite cut short, its record of another version",
         .converted = false,
         .said = QString(),
         .killed = true,
         .leavesFolder = true,
         .strace = {"trace=ftruncate", "inject=ftruncate:signal=KILL"},
         .arrange = cutAtItsLength,
         .check =
             [](const Scene &s) {
                 cutMixLeft(s);
                 const QByteArray cut = contents(s.path);
                 const QString record = keptFolder(s) + QStringLiteral("/target");
                 QByteArray text = contents(record);
                 // Fails if the heading that the program writes ever changes, so that the
                 // replacement below cannot silently alter something else and leave the row
                 // proving nothing.
                 QVERIFY(text.startsWith("wavoria rewrite 2\n"));
                 // The heading without its line break is 17 bytes long, and so is its replacement.
                 // Just the digit changes, and the rest of the record stays as the killed run
                 // wrote it.
                 QVERIFY(writeFile(record, text.replace(0, 17, "wavoria rewrite 3")));
                 QCOMPARE(nextRun(s, s.original).exitCode, 0);
                 QCOMPARE(contents(s.path), cut);
                 // The result has to stay as well: a run that cannot make use of the record must
                 // not throw away what may be the last whole copy of the sound.
                 QVERIFY(!keptFolder(s).isEmpty());
             }},
        // Past the pages the cut left, only the kept result tells the new sound.
        {.name = "a short hard-linked file, its rewrite cut short, then its kept result altered",
         .converted = false,
         .said = QString(),
         .killed = true,
         .leavesFolder = true,
         .strace = {"trace=fsync", "inject=fsync:signal=KILL"},
         .arrange =
             [](Scene &s) {
                 QVERIFY(s.hardLink());
                 s.input = s.minute;
                 s.traceFilter = {"-P", s.path};
             },
         .check =
             [](const Scene &s) {
                 // Makes sure offset 20000 lies inside the result, so the write below changes a
                 // byte and does not lengthen the file.
                 QVERIFY(keptResult(s).size() > 20000);
                 QVERIFY(QFile::resize(s.path, 2 * 4096));
                 const QByteArray cut = contents(s.path);
                 QFile kept(keptFolder(s) + QStringLiteral("/converted.wav"));
                 // The target now ends at byte 8192, so the changed byte at 20000 is far past
                 // anything left to compare in it. The two pages still match the result, and the
                 // length of the result is unchanged too.
                 QVERIFY(kept.open(QIODevice::ReadWrite) && kept.seek(20000)
                         && kept.write("x") == 1);
                 kept.close();
                 QCOMPARE(nextRun(s, s.original).exitCode, 0);
                 QCOMPARE(contents(s.path), cut);
                 QVERIFY(!keptFolder(s).isEmpty());
             }},
        {.name = "a hard-linked file, its rewrite cut short, then put back with cp",
         .converted = false,
         .said = QString(),
         .killed = true,
         .leavesFolder = true,
         .strace = {"trace=ftruncate", "inject=ftruncate:signal=KILL"},
         .arrange = cutAtItsLength,
         .check =
             [](const Scene &s) {
                 cutMixLeft(s);
                 const QString saved = s.folder.filePath(QStringLiteral("saved.wav"));
                 QVERIFY(writeFile(saved, LongBefore));
                 // cp opens the existing file, empties it and writes into it, so inode and links
                 // stay; the next check confirms this.
                 QCOMPARE(QProcess::execute(QStringLiteral("cp"), {saved, s.path}), 0);
                 QCOMPARE(status(s.path).st_ino, s.before.st_ino);
                 const Outcome next = nextRun(s, s.original);
                 // With every old byte back in place, the file counts as one the rewrite never
                 // touched. The next run therefore drops the result and reports it, as in the
                 // first row, instead of saying that the file was changed.
                 QVERIFY2(next.said.contains(QLatin1String("before it changed the file")),
                          qPrintable(next.said));
                 QCOMPARE(contents(s.secondLink), LongBefore);
                 QCOMPARE(stagingFoldersIn(s.inFolder), QStringList());
             }},
        {.name = "a hard-linked file, its rewrite cut short, then written by sox",
         .converted = false,
         .said = QString(),
         .killed = true,
         .leavesFolder = true,
         .strace = {"trace=ftruncate", "inject=ftruncate:signal=KILL"},
         .arrange = cutAtItsLength,
         .check =
             [](const Scene &s) {
                 cutMixLeft(s);
                 // sox makes 0.2 seconds at 8000 samples a second, 1600 samples, straight into the
                 // cut file. That is a proper sound at the rate of the kept result, so a valid
                 // header alone cannot serve as proof that the file is the program's own work.
                 QCOMPARE(QProcess::execute(installedSox(),
                                            {"-V1", "-n", "-r", "8000", "-c", "1", "-t", "wav",
                                             s.path, "synth", "0.2", "sine", "300"}),
                          0);
                 QCOMPARE(status(s.path).st_ino, s.before.st_ino);
                 leftAloneAndTold(s, s.secondLink, contents(s.path), ChangedSince);
             }},
        {.name = "a hard-linked file, its rewrite cut short, then cut shorter still",
         .converted = false,
         .said = QString(),
         .killed = true,
         .leavesFolder = true,
         .strace = {"trace=ftruncate", "inject=ftruncate:signal=KILL"},
         .arrange = cutAtItsLength,
         .check =
             [](const Scene &s) {
                 cutMixLeft(s);
                 // The cut mix begins with the result, so the file now holds its first 100 bytes.
                 // That length is neither the old 12411 nor a whole number of 4096-byte pages,
                 // unlike the 8192 of the power cut row, which is finished.
                 QVERIFY(QFile::resize(s.path, 100));
                 leftAloneAndTold(s, s.secondLink, keptResult(s).left(100), ChangedSince);
             }},
        // On a drive that tells no inode's generation, such as tmpfs.
        {.name = "a hard-linked file, its rewrite cut short, then replaced by a copy of itself",
         .converted = false,
         .said = QString(),
         .drive = Drive::Tmpfs,
         .killed = true,
         .leavesFolder = true,
         .strace = {"trace=ftruncate", "inject=ftruncate:signal=KILL"},
         .arrange = cutAtItsLength,
         .check =
             [](const Scene &s) {
                 cutMixLeft(s);
                 const QByteArray cut = contents(s.path);
                 const QString copy = s.path + QStringLiteral(".copy");
                 QVERIFY(writeFile(copy, cut));
                 // The old name is removed first because QFile::rename() does not replace an
                 // existing file. The second link keeps the old inode alive, so the copy is
                 // another file with another inode number, though its bytes and name are the same.
                 QVERIFY(QFile::remove(s.path) && QFile::rename(copy, s.path));
                 leftAloneAndTold(s, s.secondLink, cut, ChangedSince);
                 // Two files are at stake here: the old one, reached through the second link and
                 // checked above, and the copy that now bears the target's name. Neither may be
                 // written into.
                 QCOMPARE(contents(s.path), cut);
             }},
        {.name = "a hard-linked file, its rewrite cut short, then renamed",
         .converted = false,
         .said = QString(),
         .killed = true,
         .leavesFolder = true,
         .strace = {"trace=ftruncate", "inject=ftruncate:signal=KILL"},
         .arrange = cutAtItsLength,
         .check =
             [](const Scene &s) {
                 cutMixLeft(s);
                 const QByteArray cut = contents(s.path);
                 const QString renamed = s.path + QStringLiteral(".old");
                 QVERIFY(QFile::rename(s.path, renamed));
                 // The contents are checked under the new name, while the message is still
                 // expected to give the old one. The rewrite is not finished even though the bytes
                 // still form a perfect cut mix.
                 leftAloneAndTold(s, renamed, cut, ChangedSince);
             }},
        // A file deleted with its links and another one saved under its name
        // that ext4 gives the freed inode's number, holding the same bytes.
        {.name = "a hard-linked file on ext4, its rewrite cut short, then a new file of the same "
                 "inode number in its place",
         .converted = false,
         .said = QString(),
         .drive = Drive::Ext4,
         .killed = true,
         .leavesFolder = true,
         .strace = {"trace=ftruncate", "inject=ftruncate:signal=KILL"},
         .arrange = cutAtItsLength,
         .check =
             [](const Scene &s) {
                 cutMixLeft(s);
                 const QByteArray cut = contents(s.path);
                 // Both names have to go: with one link left the inode would stay in use and its
                 // number could not be given to a new file.
                 QVERIFY(QFile::remove(s.path) && QFile::remove(s.secondLink));
                 QString reused;
                 // Each file that misses the number stays in the folder and so keeps its own inode
                 // taken, which pushes the next one on to another. The loop ends at the first
                 // match or after 64 files.
                 for (int i = 0; i < 64 && reused.isEmpty(); ++i) {
                     const QString made =
                         QDir(s.inFolder).filePath(QStringLiteral("new-%1").arg(i));
                     QVERIFY(writeFile(made, cut));
                     if (status(made).st_ino == s.before.st_ino)
                         reused = made;
                 }
                 if (reused.isEmpty())
                     QSKIP("ext4 gave the freed inode to no new file");
                 // From here on name, inode number and bytes are all those of the cut file. A
                 // check resting on these three would write the result into a file that the
                 // interrupted run never saw.
                 QVERIFY(QFile::rename(reused, s.path));
                 leftAloneAndTold(s, s.path, cut, ChangedSince);
             }},
        // Its device number is another one; the file system's identity is not.
        {.name = "a hard-linked file on ext4, its rewrite cut short, then the drive mounted from "
                 "another loop device",
         .converted = false,
         .said = QString(),
         .drive = Drive::Ext4,
         .killed = true,
         .leavesFolder = true,
         .strace = {"trace=ftruncate", "inject=ftruncate:signal=KILL"},
         .arrange = cutAtItsLength,
         .check =
             [](const Scene &s) {
                 cutMixLeft(s);
                 // Taken while the first is still in use, so another one.
                 QProcess attach;
                 // With -f losetup picks the first free device, and with --show it prints the
                 // name, whose line break trimmed() removes. The image is thus attached twice
                 // until the mount is changed over.
                 attach.start(QStringLiteral("losetup"),
                              {"-f", "--show", s.folder.filePath(QStringLiteral("drive.img"))});
                 QVERIFY(attach.waitForFinished() && attach.exitCode() == 0);
                 const QString device = QString::fromLocal8Bit(attach.readAll()).trimmed();
                 // Declared before the checks that follow, so the device is given back on
                 // whichever of them the lambda returns. The drive is still mounted from it at
                 // that moment; Linux then frees the device once its last user is gone.
                 const auto detach = qScopeGuard([&] {
                     QProcess::execute(QStringLiteral("losetup"), {"-d", device});
                 });
                 QVERIFY(mountAgain({device}, s.drive));
                 // Confirms what the row sets out from: if the device number had stayed the same,
                 // finishing the rewrite would show nothing about how the drive is recognised.
                 QVERIFY(status(s.path).st_dev != s.before.st_dev);
                 finishedByTheNextRun(s);
             }},
        // A copy of the drive, given a UUID of its own, as a restored backup is.
        {.name = "a hard-linked file on ext4, its rewrite cut short, then a copy of the drive in "
                 "its place",
         .converted = false,
         .said = QString(),
         .drive = Drive::Ext4,
         .killed = true,
         .leavesFolder = true,
         .strace = {"trace=ftruncate", "inject=ftruncate:signal=KILL"},
         .arrange = cutAtItsLength,
         .check =
             [](const Scene &s) {
                 cutMixLeft(s);
                 const QByteArray cut = contents(s.path);
                 const QString copy = s.folder.filePath(QStringLiteral("copy.img"));
                 // The drive is unmounted before its image is copied, so that everything written
                 // to it is in the image and the copy is a consistent file system.
                 QCOMPARE(QProcess::execute(QStringLiteral("umount"), {s.drive}), 0);
                 QVERIFY(QFile::copy(s.folder.filePath(QStringLiteral("drive.img")), copy));
                 // A UUID is changed only on a drive checked since it was last mounted.
                 QVERIFY(QProcess::execute(QStringLiteral("e2fsck"), {"-f", "-p", copy}) <= 1);
                 QCOMPARE(QProcess::execute(QStringLiteral("tune2fs"), {"-U", "random", copy}), 0);
                 QCOMPARE(QProcess::execute(QStringLiteral("mount"), {"-o", "loop", copy, s.drive}),
                          0);
                 // Copying the image carries over inode numbers and contents alike, so what sets
                 // this file apart is the new UUID of its drive. The row is the counterpart of the
                 // one above, where the UUID stayed and the rewrite is finished.
                 QCOMPARE(status(s.path).st_ino, s.before.st_ino);
                 leftAloneAndTold(s, s.secondLink, cut, ChangedSince);
             }},
        // Finished, it would change what the user reads; the record waits for
        // a run with another input.
        {.name = "a hard-linked file, its rewrite cut short, then chosen as the next run's input",
         .converted = false,
         .said = QString(),
         .killed = true,
         .leavesFolder = true,
         .strace = {"trace=ftruncate", "inject=ftruncate:signal=KILL"},
         .arrange = cutAtItsLength,
         .check =
             [](const Scene &s) {
                 cutMixLeft(s);
                 const QByteArray cut = contents(s.path);
                 const QString folder = keptFolder(s);
                 const Outcome next = nextRun(s, s.path);
                 QVERIFY2(next.said.contains(
                              QStringLiteral("into %1, the input, was cut short").arg(s.path))
                              && next.said.contains(folder),
                          qPrintable(next.said));
                 // The input is read exactly as it was cut. The result must still be there
                 // afterwards, since the run after this one, with another input, is expected to
                 // finish the file.
                 QCOMPARE(contents(s.path), cut);
                 QCOMPARE(stagingFoldersIn(s.inFolder), QStringList{QFileInfo(folder).fileName()});
                 finishedByTheNextRun(s);
             }},
        {.name = "a hard-linked file whose rewrite fails to reach the disk, then the next run",
         .converted = false,
         .said = QStringLiteral("kept whole in"),
         .leavesFolder = true,
         .strace = {"trace=fsync", "inject=fsync:error=EIO"},
         .arrange =
             [](Scene &s) {
                 QVERIFY(s.hardLink());
                 // Only an fsync on the target fails. The run is not killed here: it gets the
                 // error, has to report it and must keep the result, because bytes that read back
                 // correctly may still not have reached the disk.
                 s.traceFilter = {"-P", s.path};
             },
         .check = finishedByTheNextRun},
        // Anyone who may read the file may lock it; that is no conversion.
        {.name = "a hard-linked file that another program holds a shared lock on",
         .arrange =
             [](Scene &s) {
                 QVERIFY(s.hardLink());
                 // Kept in the Scene so that the process outlives this function; a local QProcess
                 // would be killed by its destructor on return, and the lock would be gone before
                 // the conversion starts.
                 s.beside = std::make_shared<QProcess>();
                 // The option -s takes a shared lock. While it stands, an exclusive flock on the
                 // same file would be refused, so a run that claimed its target by locking the
                 // target itself would take this reader for a writer.
                 s.beside->start(QStringLiteral("sh"),
                                 {"-c",
                                  "exec 9<\"$1\" && flock -s 9 && echo locked && exec sleep 30",
                                  "sh", s.path});
                 QVERIFY(s.beside->waitForReadyRead(10000));
             },
         .check = writtenInPlace},
        {.name = "a hard-linked file that another conversion is writing",
         .converted = false,
         .said = QStringLiteral("is being written by another conversion"),
         .leavesFolder = true,
         .arrange =
             [](Scene &s) {
                 QVERIFY(s.hardLink());
                 const QString bin = s.folder.filePath(QStringLiteral("held"));
                 QVERIFY(s.folder.mkdir(QStringLiteral("held")));
                 // The real sox finishes its work first, then the script reports by making
                 // "started" and waits until "go" appears. This holds the other conversion at a
                 // known point, with its sound made and its target not yet written.
                 QVERIFY(placeSox(bin, QStringLiteral("\"$SOX\" \"$@\" || exit\n"
                                                      "touch '%1/started'\n"
                                                      "while [ ! -e '%1/go' ]; do sleep 0.05; done")
                                           .arg(bin)));
                 s.beside = std::make_shared<QProcess>();
                 s.beside->setProcessEnvironment(withCache(s.cache));
                 s.beside->start(s.helper, {bin, s.original, s.path, QStringLiteral("8000")});
                 // The row's own run must not begin before the other one has come this far, or the
                 // two could meet in either order.
                 QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(bin + QStringLiteral("/started")),
                                          20000);
             },
         .check =
             [](const Scene &s) {
                 // Neither run has written yet: the row's was turned away, and the other still
                 // waits for the file made on the next line.
                 QCOMPARE(contents(s.path), Before);
                 QVERIFY(writeFile(s.folder.filePath(QStringLiteral("held/go")), ""));
                 QVERIFY(s.beside->waitForFinished(60000));
                 QVERIFY2(s.beside->exitCode() == 0, s.beside->readAll().constData());
                 QCOMPARE(phoneHeaderProblem(contents(s.path), 8000), QString());
                 QCOMPARE(contents(s.secondLink), contents(s.path));
                 // The folder expected right after the row's run belonged to the conversion still
                 // waiting. Once that one has finished, it must have cleaned up after itself.
                 QCOMPARE(stagingFoldersIn(s.inFolder), QStringList());
             }},
        // A FUSE view tells neither the drive's identity nor the inode's
        // generation; the contents tell the file all the same.
        {.name = "a hard-linked file written through a FUSE view, its rewrite cut short, then "
                 "seen without the view, and the other way round",
         .converted = false,
         .said = QString(),
         .existing = false,
         .killed = true,
         .leavesFolder = true,
         // The reservation on a drive it cannot tell gives back what it took first.
         .strace = {"trace=ftruncate", "inject=ftruncate:signal=KILL:when=2"},
         .unmet =
             [] {
                 // Root is asked for first because the check uses mount --bind. The rows that need
                 // nothing but bindfs give withoutFuse alone and do not ask for root.
                 return ::geteuid() != 0 ? QStringLiteral("a bind mount needs root")
                                         : withoutFuse();
             },
         .arrange =
             [](Scene &s) {
                 QVERIFY(s.folder.mkdir(QStringLiteral("U"))
                         && s.folder.mkdir(QStringLiteral("F")));
                 const QString real = s.folder.filePath(QStringLiteral("U/ring.wav"));
                 // The second link is made in U and not in the view, so it reaches the same file
                 // past FUSE whatever is mounted on F at the time.
                 s.secondLink = s.folder.filePath(QStringLiteral("U/second.wav"));
                 QVERIFY(writeFile(real, LongBefore));
                 QCOMPARE(::link(QFile::encodeName(real).constData(),
                                 QFile::encodeName(s.secondLink).constData()),
                          0);
                 s.inFolder = s.folder.filePath(QStringLiteral("F"));
                 QCOMPARE(QProcess::execute(QStringLiteral("bindfs"),
                                            {s.folder.filePath(QStringLiteral("U")), s.inFolder}),
                          0);
                 s.mounts << s.inFolder;
                 s.path = QDir(s.inFolder).filePath(QStringLiteral("ring.wav"));
                 s.traceFilter = {"-P", s.path};
             },
         .check =
             [](const Scene &s) {
                 const QString real = s.folder.filePath(QStringLiteral("U"));
                 cutMixLeft(s);
                 // The record was written by a run that saw the file through FUSE; the next run
                 // sees the same folder through a bind mount, under unchanged paths.
                 QVERIFY(mountAgain({"--bind", real}, s.inFolder));
                 finishedByTheNextRun(s);
                 // Puts the old contents back for the second half, which goes the other way:
                 // killed on the bind mount, then finished through the view.
                 QVERIFY(writeFile(s.secondLink, LongBefore));
                 const ScopedVariable noLeakCheck("ASAN_OPTIONS", "detect_leaks=0");
                 // Repeats by hand the kill that the row's strace setting made for the first half.
                 // There is no when=2 this time, so the first ftruncate on the target is the fatal
                 // one.
                 const Outcome killed =
                     run(QStringLiteral("strace"),
                         {"-f", "-o", "/dev/null", "-P", s.path, "-e", "trace=ftruncate", "-e",
                          "inject=ftruncate:signal=KILL", s.helper, QString(), s.original, s.path,
                          "8000"});
                 // strace may end by the same signal as the program it traced, which shows as a
                 // crash, or the death may be passed on as exit code 128 + 9 = 137. Either one
                 // proves that the kill took place.
                 QVERIFY(killed.crashed || killed.exitCode == 128 + SIGKILL);
                 cutMixLeft(s);
                 // mountAgain() cannot be used in this direction, as it calls mount, while the
                 // view is put up by bindfs.
                 QCOMPARE(QProcess::execute(QStringLiteral("umount"), {s.inFolder}), 0);
                 QCOMPARE(QProcess::execute(QStringLiteral("bindfs"), {real, s.inFolder}), 0);
                 finishedByTheNextRun(s);
             }},
        // The file keeps its inode through the view, not its device or drive.
        {.name = "a hard-linked file that another conversion writes through a FUSE view of its "
                 "folder",
         .converted = false,
         .said = QStringLiteral("is being written by another conversion"),
         .existing = false,
         .leavesFolder = true,
         .unmet = withoutFuse,
         .arrange =
             [](Scene &s) {
                 QVERIFY(s.folder.mkdir(QStringLiteral("U"))
                         && s.folder.mkdir(QStringLiteral("F")));
                 const QString real = s.folder.filePath(QStringLiteral("U/ring.wav"));
                 s.secondLink = s.folder.filePath(QStringLiteral("U/second.wav"));
                 QVERIFY(writeFile(real, Before));
                 QCOMPARE(::link(QFile::encodeName(real).constData(),
                                 QFile::encodeName(s.secondLink).constData()),
                          0);
                 const QString view = s.folder.filePath(QStringLiteral("F"));
                 QCOMPARE(QProcess::execute(QStringLiteral("bindfs"),
                                            {s.folder.filePath(QStringLiteral("U")), view}),
                          0);
                 s.mounts << view;
                 s.path = QDir(view).filePath(QStringLiteral("ring.wav"));
                 s.inFolder = view;
                 const QString bin = s.folder.filePath(QStringLiteral("held"));
                 QVERIFY(s.folder.mkdir(QStringLiteral("held")));
                 QVERIFY(placeSox(bin, QStringLiteral("\"$SOX\" \"$@\" || exit\n"
                                                      "touch '%1/started'\n"
                                                      "while [ ! -e '%1/go' ]; do sleep 0.05; done")
                                           .arg(bin)));
                 s.beside = std::make_shared<QProcess>();
                 s.beside->setProcessEnvironment(withCache(s.cache));
                 // The other conversion is given the real path in U, while the row's own target is
                 // the same file seen in F. The two runs share neither path nor device number, so
                 // the inode number and the common cache have to bring them together.
                 s.beside->start(s.helper, {bin, s.original, real, QStringLiteral("8000")});
                 QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(bin + QStringLiteral("/started")),
                                          20000);
             },
         .check =
             [](const Scene &s) {
                 // Read through the link in U, so the check does not depend on what the FUSE view
                 // may still hold in its cache.
                 QCOMPARE(contents(s.secondLink), Before);
                 QVERIFY(writeFile(s.folder.filePath(QStringLiteral("held/go")), ""));
                 QVERIFY(s.beside->waitForFinished(60000));
                 QVERIFY2(s.beside->exitCode() == 0, s.beside->readAll().constData());
                 QCOMPARE(phoneHeaderProblem(contents(s.secondLink), 8000), QString());
             }},
        {.name = "the input inside the folder a killed run left, seen through a FUSE view of it",
         .existing = false,
         .leavesFolder = true,
         .unmet = withoutFuse,
         .arrange =
             [](Scene &s) {
                 QVERIFY(s.folder.mkdir(QStringLiteral("U"))
                         && s.folder.mkdir(QStringLiteral("F")));
                 const QString leftover = s.folder.filePath(QStringLiteral("U/.wavoria-AbCdEf"));
                 QVERIFY(QDir().mkdir(leftover));
                 QCOMPARE(::chmod(QFile::encodeName(leftover).constData(), 0700), 0);
                 QVERIFY(QFile::copy(s.original, leftover + QStringLiteral("/sound.wav")));
                 const QString view = s.folder.filePath(QStringLiteral("F"));
                 QCOMPARE(QProcess::execute(QStringLiteral("bindfs"),
                                            {s.folder.filePath(QStringLiteral("U")), view}),
                          0);
                 s.mounts << view;
                 // The input is named through F, while the target's folder is U. The leftover
                 // folder thus has two different paths, and comparing the text of the paths would
                 // not show that the input lies inside it.
                 s.input = QDir(view).filePath(QStringLiteral(".wavoria-AbCdEf/sound.wav"));
                 s.inFolder = s.folder.filePath(QStringLiteral("U"));
                 s.path = QDir(s.inFolder).filePath(QStringLiteral("x.wav"));
                 s.written = s.path;
             },
         .check =
             [](const Scene &s) {
                 QCOMPARE(contents(s.input), contents(s.original));
                 // The leftover stays because the input is in it, and the run's own folder is
                 // gone, so exactly one name remains.
                 QCOMPARE(stagingFoldersIn(s.inFolder),
                          QStringList{QStringLiteral(".wavoria-AbCdEf")});
             }},
        // Killed between making and removing the file that tries the
        // target's name, which is any name.
        {.name = "a new file beside the folder of a run killed as it tried the name",
         .existing = false,
         .leavesFolder = true,
         .arrange =
             [](Scene &s) {
                 const QString leftover =
                     QDir(s.inFolder).filePath(QStringLiteral(".wavoria-AbCdEf"));
                 QVERIFY(QDir().mkdir(leftover));
                 QCOMPARE(::chmod(QFile::encodeName(leftover).constData(), 0700), 0);
                 // Both files are empty, and their names differ on purpose: the folder must be
                 // recognised as a leftover by what is in it and not by one fixed file name.
                 QVERIFY(writeFile(leftover + QStringLiteral("/new.wav"), {}));
                 QVERIFY(writeFile(leftover + QStringLiteral("/sound.wav"), {}));
                 // What an empty name probe is not: the user's.
                 const QString mine = QDir(s.inFolder).filePath(QStringLiteral(".wavoria-UsErSs"));
                 QVERIFY(QDir().mkdir(mine));
                 QCOMPARE(::chmod(QFile::encodeName(mine).constData(), 0700), 0);
                 // Same kind of name and same mode as the leftover above, but the file inside
                 // holds four bytes. That alone must be enough to keep the folder.
                 QVERIFY(writeFile(mine + QStringLiteral("/notes.txt"), "mine"));
             },
         .check =
             [](const Scene &s) {
                 QCOMPARE(stagingFoldersIn(s.inFolder), QStringList{".wavoria-UsErSs"});
             }},
        {.name = "the input inside the folder a killed run left",
         .existing = false,
         .leavesFolder = true,
         .arrange =
             [](Scene &s) {
                 const QString leftover = s.folder.filePath(QStringLiteral(".wavoria-AbCdEf"));
                 QVERIFY(s.folder.mkdir(QStringLiteral(".wavoria-AbCdEf")));
                 QCOMPARE(::chmod(QFile::encodeName(leftover).constData(), 0700), 0);
                 // Here the input's path runs straight through the leftover folder, the plain case
                 // of the row above that goes through a FUSE view. Removing the folder would
                 // delete the user's sound.
                 s.input = leftover + QStringLiteral("/sound.wav");
                 QVERIFY(QFile::copy(s.original, s.input));
             },
         .check =
             [](const Scene &s) {
                 QCOMPARE(contents(s.input), contents(s.original));
                 QCOMPARE(stagingFoldersIn(s.folder.path()),
                          QStringList{QStringLiteral(".wavoria-AbCdEf")});
             }},
    };
    return rows;
}

} // namespace

// What becomes of a rewrite in place that was cut short, of the folders that
// killed runs left, and of a file that two runs would write at once: each
// seen from outside real conversions, the next one included.
class TestStagedTargetRecovery : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this once, before the first row, so the files it makes are shared by the rows
    // and a check must not alter them.
    void initTestCase();
    void recovery_data();
    void recovery();

private:
    // Declared before m_files and so destroyed after it; the folder and everything in it is
    // deleted when the test object goes.
    QTemporaryDir m_dir;
    RowFiles m_files;
};

void TestStagedTargetRecovery::initTestCase()
{
    makeRowFiles(m_dir, &m_files);
}

void TestStagedTargetRecovery::recovery_data()
{
    // The column holds an index and not the row itself, which spares TargetRow from being
    // registered as a meta type. Type and name must match the QFETCH in recovery(), or the test
    // aborts.
    QTest::addColumn<int>("row");
    const std::vector<TargetRow> &rows = recoveryRows();
    for (size_t i = 0; i < rows.size(); ++i)
        QTest::newRow(rows[i].name) << int(i);
}

void TestStagedTargetRecovery::recovery()
{
    QFETCH(int, row);
    // at() checks the index, so one beyond the table ends in an exception instead of a read past
    // its end.
    runTargetRow(recoveryRows().at(size_t(row)), m_files);
}

// Runs with a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestStagedTargetRecovery)
#include "tst_StagedTargetRecovery.moc"
