// SPDX-License-Identifier: GPL-3.0-or-later
#include "RerunRow.h"
#include "TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <linux/magic.h>
#include <memory>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace {

// Who runs a row's conversion: this test's user, or, for what only holds
// for someone who is not root, a user with no rights of its own.
constexpr uid_t Nobody = 65534;
constexpr gid_t NoGroup = 65534;

const QByteArray Before = "the target as it was";

struct Outcome {
    int exitCode = -1;
    bool crashed = false;
    QString said;
};

QString helper()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/wavoria_convert_helper");
}

Outcome run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000))
        return {};
    return {process.exitCode(), process.exitStatus() == QProcess::CrashExit,
            QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed()};
}

bool chown(const QString &path, uid_t owner, gid_t group)
{
    return ::lchown(QFile::encodeName(path).constData(), owner, group) == 0;
}

struct stat status(const QString &path)
{
    struct stat result {};
    ::lstat(QFile::encodeName(path).constData(), &result);
    return result;
}

bool isGone(pid_t pid)
{
    if (::kill(pid, 0) == -1 && errno == ESRCH)
        return true;
    // Killed, but not yet reaped by whoever inherited it.
    const QByteArray stat = contents(QStringLiteral("/proc/%1/stat").arg(pid));
    return stat.contains(") Z ");
}

bool tracerWorks()
{
    return QProcess::execute(QStringLiteral("strace"), {"-o", "/dev/null", "true"}) == 0;
}

QString aclOf(const QString &path)
{
    QProcess getfacl;
    getfacl.start(QStringLiteral("getfacl"), {"--omit-header", "--numeric", path});
    getfacl.waitForFinished();
    return getfacl.exitCode() == 0 ? QString::fromLocal8Bit(getfacl.readAllStandardOutput())
                                   : QString();
}

QByteArray attribute(const QString &path, const char *name)
{
    char value[256];
    const ssize_t length =
        ::getxattr(QFile::encodeName(path).constData(), name, value, sizeof value);
    return length < 0 ? QByteArray() : QByteArray(value, length);
}

bool inMemory(const QString &folder)
{
    struct statfs drive {};
    return ::statfs(QFile::encodeName(folder).constData(), &drive) == 0
           && drive.f_type == TMPFS_MAGIC;
}

qint64 freeBytes(const QString &folder)
{
    struct statvfs drive {};
    ::statvfs(QFile::encodeName(folder).constData(), &drive);
    return qint64(drive.f_bavail) * qint64(drive.f_frsize);
}

// The index of the first line from a trace's line from on that matches.
qsizetype findCall(const QStringList &calls, const QString &pattern, qsizetype from)
{
    const QRegularExpression call(pattern);
    for (qsizetype i = qMax<qsizetype>(from, 0); i < calls.size(); ++i)
        if (call.match(calls.at(i)).hasMatch())
            return i;
    return -1;
}

enum class Drive {
    None,
    // A small tmpfs.
    Tmpfs,
    // Images on loop devices.
    Ext4,
    Btrfs,
};

// One row's files, and the names its set-up and its check share.
struct Scene {
    bool root = false;
    QDir folder;
    // A folder of the row's own; a small tmpfs where the row mounts a drive.
    QString drive;
    // The folder of the output, where the staging folders are looked for.
    QString inFolder;
    // The output named, and the file that is to get the result.
    QString path;
    QString written;
    // The target's second hard link, once hardLink() made it.
    QString secondLink;
    // Where a symbolic link named as the output leads.
    QString linkedFile;
    // A file of the user's that only the user may read, which a swap during
    // the run would expose.
    QString privateFile;
    // XDG_CACHE_HOME of the row's runs.
    QString cache;
    // The input the run is given, and the half-second one each row begins with.
    QString input;
    QString original;
    // Three seconds of stereo, for a result of several pages.
    QString threeSeconds;
    QString helper;
    QString startDirectory;
    QString trace;
    mode_t mode = 0;
    gid_t group = 0;
    struct stat before {};
    QString aclBefore;
    // Where the row mounted something that goes with it.
    QStringList mounts;
    // What strace traces beyond the row's expressions, such as -P PATH.
    QStringList traceFilter;
    // A minute's sound, for a result of many blocks.
    QString minute;
    qint64 freeBefore = 0;
    // A process of the row's own beside the run the row is about: another
    // run, or a holder of a lock.
    std::shared_ptr<QProcess> beside;

    bool hardLink() const
    {
        return ::link(QFile::encodeName(path).constData(),
                      QFile::encodeName(secondLink).constData())
               == 0;
    }
    bool setMode(mode_t bits)
    {
        mode = bits;
        return ::chmod(QFile::encodeName(path).constData(), bits) == 0;
    }
};

// A target the checked result meets: what the row needs, how its files are
// made, what the run says and what the row then finds.
struct TargetRow {
    const char *name;
    bool converted = true;
    QString said = QStringLiteral("Converted");
    // The target exists, holding Before, when the set-up begins.
    bool existing = true;
    // Run by a user with no rights where the runner is root.
    bool asNobody = false;
    // Another user's files are made for it.
    bool needsRoot = false;
    // A drive of its own, mounted on the drive folder.
    Drive drive = Drive::None;
    // Killed outright, it says nothing.
    bool killed = false;
    // It leaves a staging folder, which its check looks at.
    bool leavesFolder = false;
    // The runner may not make files in the target's folder.
    bool readOnlyFolder = false;
    bool cacheInMemory = false;
    // strace's -e expressions the run goes through, tracing into Scene::trace.
    QStringList strace = {};
    // Why the row cannot run here, if it cannot.
    std::function<QString()> unmet = [] {
        return QString();
    };
    std::function<void(Scene &)> arrange = [](Scene &) {
    };
    std::function<void(const Scene &)> check = [](const Scene &) {
    };
};

// Mounts a drive of a kind on a folder; why not, when it cannot be here.
QString mountDrive(Drive drive, const QDir &folder, const QString &on)
{
    if (drive == Drive::None)
        return {};
    if (drive == Drive::Tmpfs)
        return QProcess::execute(QStringLiteral("mount"),
                                 {"-t", "tmpfs", "-o", "size=256k", "tmpfs", on})
                       == 0
                   ? QString()
                   : QStringLiteral("tmpfs cannot be mounted");
    const bool btrfs = drive == Drive::Btrfs;
    const QString make = btrfs ? QStringLiteral("mkfs.btrfs") : QStringLiteral("mkfs.ext4");
    if (QStandardPaths::findExecutable(make).isEmpty())
        return QStringLiteral("needs %1").arg(make);
    // The smallest btrfs, its data and metadata mixed; ext4 with no room
    // kept for root, so that the free room is what anyone gets.
    const QString image = folder.filePath(QStringLiteral("drive.img"));
    QFile file(image);
    if (!file.open(QIODevice::WriteOnly) || !file.resize((btrfs ? 128 : 8) << 20))
        return QStringLiteral("no room for a drive's image");
    file.close();
    const QStringList options =
        btrfs ? QStringList{"-q", "-M", image} : QStringList{"-q", "-m", "0", "-b", "4096", image};
    if (QProcess::execute(make, options) != 0)
        return QStringLiteral("%1 failed").arg(make);
    if (QProcess::execute(QStringLiteral("mount"), {"-o", "loop", image, on}) != 0)
        return btrfs ? QStringLiteral("no loop device here, or a kernel without btrfs")
                     : QStringLiteral("no loop device here");
    return {};
}

// The size of SoX's result for an input at 8 kHz, made outside the row's drive.
qint64 resultSize(const Scene &s, const QString &input)
{
    const QString probe = s.folder.filePath(QStringLiteral("probe.wav"));
    if (run(s.helper, {QString(), input, probe, QStringLiteral("8000")}).exitCode != 0)
        return -1;
    return QFileInfo(probe).size();
}

// Fills a drive until it can give no more, then frees about room bytes of
// it: what a copy-on-write drive says it has free is more than it gives, and
// it frees a file's blocks only with the whole file, so the last of it is
// filled by small files.
bool leaveRoom(const QString &drive, qint64 room)
{
    QDir folder(drive);
    constexpr qint64 Small = 64 << 10;
    QFile filler(folder.filePath(QStringLiteral("filler")));
    if (!filler.open(QIODevice::WriteOnly))
        return false;
    if (const qint64 most = freeBytes(drive) - (16 << 20);
        most > 0 && ::posix_fallocate(filler.handle(), 0, off_t(most)) != 0)
        return false;
    int files = 0;
    for (;; ++files) {
        QFile small(folder.filePath(QStringLiteral("small-%1").arg(files)));
        if (!small.open(QIODevice::WriteOnly))
            break;
        if (::posix_fallocate(small.handle(), 0, off_t(Small)) != 0) {
            small.remove();
            break;
        }
    }
    for (qint64 freed = 0; freed < room && files > 0; freed += Small)
        if (!folder.remove(QStringLiteral("small-%1").arg(--files)))
            return false;
    return QProcess::execute(QStringLiteral("sync"), {"-f", drive}) == 0;
}

// The folder a row's interrupted rewrite left, with its whole result in it;
// empty when there is not exactly one.
QString keptFolder(const Scene &s)
{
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
    return run(s.helper, {QString(), input, QDir(s.inFolder).filePath(QStringLiteral("other.wav")),
                          QStringLiteral("8000")});
}

// A row whose rewrite stopped part way, the result kept whole: the next run
// into the folder, with another target, finishes it, leaves nothing and
// has nothing more to say.
void finishedByTheNextRun(const Scene &s)
{
    const QByteArray converted = keptResult(s);
    QCOMPARE(phoneHeaderProblem(converted, 8000), QString());
    const Outcome next = nextRun(s, s.original);
    QCOMPARE(next.exitCode, 0);
    QVERIFY2(!next.said.contains(QLatin1String("earlier")), qPrintable(next.said));
    QCOMPARE(contents(s.path), converted);
    QCOMPARE(contents(s.secondLink), converted);
    QCOMPARE(stagingFoldersIn(s.inFolder), QStringList());
}

// Longer than a result, over several pages: a rewrite cut short before the
// cut to length leaves the result's bytes over its first ones.
const QByteArray LongBefore = QByteArray(3 * 4096 + 123, 'o');

// A hard-linked target of LongBefore, its rewrite killed at the cut to length.
void cutAtItsLength(Scene &s)
{
    QVERIFY(writeFile(s.path, LongBefore));
    QVERIFY(s.hardLink());
    s.traceFilter = {"-P", s.path};
}

// Checks the cut that cutAtItsLength() leaves: the result over the old bytes.
void cutMixLeft(const Scene &s)
{
    const QByteArray converted = keptResult(s);
    QVERIFY(!converted.isEmpty() && converted.size() < LongBefore.size());
    QCOMPARE(contents(s.path), converted + LongBefore.mid(converted.size()));
}

// What the next run does with a file that is no longer a cut mix of its
// rewrite, now holding now: it writes nothing into it, keeps the result, and
// tells where it waits. The folder stays for the user.
void leftAloneAndTold(const Scene &s, const QString &name, const QByteArray &now,
                      const QString &said)
{
    const QString folder = keptFolder(s);
    QVERIFY(!folder.isEmpty());
    const Outcome next = nextRun(s, s.original);
    QCOMPARE(next.exitCode, 0);
    QVERIFY2(next.said.contains(said)
                 && next.said.contains(folder + QStringLiteral("/converted.wav"))
                 && next.said.contains(s.path),
             qPrintable(next.said));
    QCOMPARE(contents(name), now);
    QCOMPARE(stagingFoldersIn(s.inFolder), QStringList{QFileInfo(folder).fileName()});
}

const QString ChangedSince = QStringLiteral("has since been changed, moved or replaced");

// Mounts a row's drive folder once more, from what mount is given.
bool mountAgain(const QStringList &from, const QString &on)
{
    return QProcess::execute(QStringLiteral("umount"), {on}) == 0
           && QProcess::execute(QStringLiteral("mount"), from + QStringList{on}) == 0;
}

// The environment of a run of the row's own beside the row's: the same
// user's, with the same cache.
QProcessEnvironment withCache(const QString &cache)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), cache);
    return environment;
}

// Why a FUSE pass-through cannot be mounted here, if it cannot.
QString withoutFuse()
{
    if (!QFileInfo::exists(QStringLiteral("/dev/fuse")))
        return QStringLiteral("needs /dev/fuse");
    if (QStandardPaths::findExecutable(QStringLiteral("bindfs")).isEmpty())
        return QStringLiteral("needs bindfs");
    // A container or chroot may have the device and still refuse the mount.
    QTemporaryDir from;
    QTemporaryDir on;
    if (QProcess::execute(QStringLiteral("bindfs"), {from.path(), on.path()}) != 0)
        return QStringLiteral("FUSE cannot be mounted here");
    QProcess::execute(QStringLiteral("umount"), {on.path()});
    return {};
}

// The input in a folder of its own, U, seen through a FUSE pass-through of
// it, F, where the file keeps its inode but gets another device.
void inputThroughFuse(Scene &s, const QString &outputName)
{
    const QString shown = s.folder.filePath(QStringLiteral("F"));
    QVERIFY(s.folder.mkdir(QStringLiteral("U")) && s.folder.mkdir(QStringLiteral("F")));
    s.input = s.folder.filePath(QStringLiteral("U/in.wav"));
    QVERIFY(QFile::copy(s.original, s.input));
    QCOMPARE(::link(QFile::encodeName(s.input).constData(),
                    QFile::encodeName(s.folder.filePath(QStringLiteral("U/link.wav"))).constData()),
             0);
    QCOMPARE(QProcess::execute(QStringLiteral("bindfs"),
                               {s.folder.filePath(QStringLiteral("U")), shown}),
             0);
    s.mounts << shown;
    s.path = QDir(shown).filePath(outputName);
    QVERIFY(status(s.path).st_dev != status(s.input).st_dev);
}

void inputUntouched(const Scene &s)
{
    QCOMPARE(contents(s.input), contents(s.original));
}

// What a row that converts into a new file, or a file renamed over, finds.
void keepsModeAndGroup(const Scene &scene)
{
    const struct stat after = status(scene.path);
    QCOMPARE(after.st_mode & 07777, scene.mode);
    QCOMPARE(after.st_gid, scene.group);
}

// What a row that writes into the same file finds: its owner and mode.
void writtenInPlace(const Scene &scene)
{
    const struct stat after = status(scene.path);
    QCOMPARE(after.st_ino, scene.before.st_ino);
    QCOMPARE(after.st_uid, scene.before.st_uid);
    QCOMPARE(after.st_mode, scene.before.st_mode);
}

void leftAsItWas(const Scene &scene)
{
    QCOMPARE(status(scene.path).st_mode, scene.before.st_mode);
    QCOMPARE(contents(scene.path), Before);
}

// A file of another user's, or the runner's own where it is no root.
void ownedByNobody(Scene &scene, mode_t mode)
{
    QVERIFY(scene.setMode(mode));
    if (scene.root)
        QVERIFY(chown(scene.path, Nobody, NoGroup));
}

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
                 QVERIFY(chown(s.path, ::geteuid(), s.group));
                 QVERIFY(s.setMode(02750));
                 QCOMPARE(
                     QProcess::execute(QStringLiteral("setfacl"), {"-m", "u:65534:rw", s.path}), 0);
                 QCOMPARE(
                     ::setxattr(QFile::encodeName(s.path).constData(), "user.note", "kept", 4, 0),
                     0);
             },
         .check =
             [](const Scene &s) {
                 QCOMPARE(status(s.path).st_mode, s.before.st_mode);
                 QCOMPARE(status(s.path).st_gid, s.group);
                 QVERIFY(s.aclBefore.contains(QLatin1String("user:65534:rw-")));
                 QCOMPARE(aclOf(s.path), s.aclBefore);
                 QCOMPARE(attribute(s.path, "user.note"), QByteArray("kept"));
             }},
        {.name = "a file without an ACL in a folder whose new files get one",
         .arrange =
             [](Scene &s) {
                 QCOMPARE(QProcess::execute(QStringLiteral("setfacl"),
                                            {"-d", "-m", "u:65534:rw", s.inFolder}),
                          0);
             },
         .check =
             [](const Scene &s) {
                 QCOMPARE(status(s.path).st_mode, s.before.st_mode);
                 QCOMPARE(aclOf(s.path), s.aclBefore);
                 QVERIFY(!s.aclBefore.contains(QLatin1String("user:65534")));
             }},
        {.name = "a symbolic link to a file elsewhere",
         .existing = false,
         .arrange =
             [](Scene &s) {
                 QVERIFY(writeFile(s.linkedFile, Before));
                 QVERIFY(QFile::link(QStringLiteral("card/ring.wav"), s.path));
                 s.written = s.linkedFile;
             },
         .check =
             [](const Scene &s) {
                 QVERIFY(QFileInfo(s.path).isSymLink());
                 QCOMPARE(QFileInfo(s.path).symLinkTarget(),
                          QFileInfo(s.linkedFile).absoluteFilePath());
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
                 QVERIFY2(contents(s.trace).contains("/target.new>) = -1 ENOSPC"),
                          contents(s.trace).constData());
                 leftAsItWas(s);
             }},
        {.name = "a hard-linked file swapped for a link to a private file during the run",
         .converted = false,
         .said = QStringLiteral("was replaced by another file"),
         .arrange =
             [](Scene &s) {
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
                 QCOMPARE(contents(s.secondLink), Before);
             }},
        {.name = "a name longer than the drive holds",
         .converted = false,
         .said = QStringLiteral("cannot hold a file of that name"),
         .existing = false,
         .arrange =
             [](Scene &s) {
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
                 QCOMPARE(run(s.helper, {QString(), s.threeSeconds, probe, QStringLiteral("8000")})
                              .exitCode,
                          0);
                 s.input = s.threeSeconds;
                 const qint64 page = 4096;
                 const qint64 room = (QFileInfo(probe).size() + page - 1) / page * page + page;
                 QVERIFY(writeFile(QDir(s.drive).filePath(QStringLiteral("filler")),
                                   QByteArray(freeBytes(s.drive) - room, 'x')));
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
                 QVERIFY(leaveRoom(s.drive, size + 16 * 4096));
                 s.freeBefore = freeBytes(s.drive);
             },
         .check =
             [](const Scene &s) {
                 leftAsItWas(s);
                 QCOMPARE(status(s.path).st_blocks, s.before.st_blocks);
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
                 const qint64 size = resultSize(s, s.input);
                 QVERIFY(size > 0);
                 QVERIFY(leaveRoom(s.drive, size + 16 * 4096));
             },
         .check =
             [](const Scene &s) {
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
                 QVERIFY(writeFile(s.path, QByteArray(4 << 20, 'o')));
                 ownedByNobody(s, 0644);
                 // A result of megabytes, far more than what the drive's
                 // metadata takes of the same room meanwhile.
                 s.input = s.folder.filePath(QStringLiteral("minutes.wav"));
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
                 QCOMPARE(status(s.path).st_ino, s.before.st_ino);
             }},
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
                 QCOMPARE(contents(s.path), Before);
                 const Outcome next = nextRun(s, s.original);
                 QCOMPARE(next.exitCode, 0);
                 QVERIFY2(next.said.contains(QStringLiteral("into %1 was cut short before it "
                                                            "changed the file")
                                                 .arg(s.path)),
                          qPrintable(next.said));
                 QCOMPARE(contents(s.path), Before);
                 QCOMPARE(contents(s.secondLink), Before);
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
                 s.input = s.minute;
                 s.traceFilter = {"-P", s.path};
             },
         .check =
             [](const Scene &s) {
                 QVERIFY(keptResult(s).size() > 2 * 4096);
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
                 const QByteArray earlier = keptResult(s);
                 // Folders of other killed runs beside it, for a sweep that
                 // outlasts SoX and must still end before the rewrite.
                 for (int i = 0; i < 5000; ++i) {
                     const QByteArray name = QFile::encodeName(
                         QDir(s.inFolder)
                             .filePath(
                                 QStringLiteral(".wavoria-%1").arg(i, 6, 10, QLatin1Char('0'))));
                     QCOMPARE(::mkdir(name.constData(), 0700), 0);
                 }
                 const Outcome next = run(s.helper, {QString(), s.minute, s.path, "8000"});
                 QCOMPARE(next.exitCode, 0);
                 QVERIFY2(!next.said.contains(QLatin1String("earlier")), qPrintable(next.said));
                 QCOMPARE(phoneHeaderProblem(contents(s.path), 8000), QString());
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
                 QVERIFY(QFile::setPermissions(writers, QFile::ReadOwner | QFile::WriteOwner
                                                            | QFile::ExeOwner));
                 QProcess holder;
                 holder.start(QStringLiteral("sh"),
                              {"-c", "exec 9>\"$1\" && flock 9 && echo locked && exec sleep 30",
                               "sh", QDir(writers).filePath(QString::number(s.before.st_ino))});
                 QVERIFY(holder.waitForReadyRead(10000));
                 const Outcome next = nextRun(s, s.original);
                 holder.kill();
                 holder.waitForFinished();
                 QCOMPARE(next.exitCode, 0);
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
                 QVERIFY(target.open(QIODevice::ReadWrite) && target.seek(9000)
                         && target.write("edited") == 6);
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
                 QVERIFY(placeSox(s.startDirectory,
                                  QStringLiteral("\"$SOX\" \"$@\" || exit\n"
                                                 "printf edited | dd of='%1' bs=1 seek=9000 "
                                                 "conv=notrunc status=none")
                                      .arg(s.path)));
             },
         .check =
             [](const Scene &s) {
                 const QByteArray converted = keptResult(s);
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
                 QVERIFY(text.startsWith("wavoria rewrite 2\n"));
                 QVERIFY(writeFile(record, text.replace(0, 17, "wavoria rewrite 3")));
                 QCOMPARE(nextRun(s, s.original).exitCode, 0);
                 QCOMPARE(contents(s.path), cut);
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
                 QVERIFY(keptResult(s).size() > 20000);
                 QVERIFY(QFile::resize(s.path, 2 * 4096));
                 const QByteArray cut = contents(s.path);
                 QFile kept(keptFolder(s) + QStringLiteral("/converted.wav"));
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
                 QCOMPARE(QProcess::execute(QStringLiteral("cp"), {saved, s.path}), 0);
                 QCOMPARE(status(s.path).st_ino, s.before.st_ino);
                 const Outcome next = nextRun(s, s.original);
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
                 QVERIFY(QFile::remove(s.path) && QFile::rename(copy, s.path));
                 leftAloneAndTold(s, s.secondLink, cut, ChangedSince);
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
                 QVERIFY(QFile::remove(s.path) && QFile::remove(s.secondLink));
                 QString reused;
                 for (int i = 0; i < 64 && reused.isEmpty(); ++i) {
                     const QString made =
                         QDir(s.inFolder).filePath(QStringLiteral("new-%1").arg(i));
                     QVERIFY(writeFile(made, cut));
                     if (status(made).st_ino == s.before.st_ino)
                         reused = made;
                 }
                 if (reused.isEmpty())
                     QSKIP("ext4 gave the freed inode to no new file");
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
                 attach.start(QStringLiteral("losetup"),
                              {"-f", "--show", s.folder.filePath(QStringLiteral("drive.img"))});
                 QVERIFY(attach.waitForFinished() && attach.exitCode() == 0);
                 const QString device = QString::fromLocal8Bit(attach.readAll()).trimmed();
                 const auto detach = qScopeGuard([&] {
                     QProcess::execute(QStringLiteral("losetup"), {"-d", device});
                 });
                 QVERIFY(mountAgain({device}, s.drive));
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
                 QCOMPARE(QProcess::execute(QStringLiteral("umount"), {s.drive}), 0);
                 QVERIFY(QFile::copy(s.folder.filePath(QStringLiteral("drive.img")), copy));
                 // A UUID is changed only on a drive checked since it was last mounted.
                 QVERIFY(QProcess::execute(QStringLiteral("e2fsck"), {"-f", "-p", copy}) <= 1);
                 QCOMPARE(QProcess::execute(QStringLiteral("tune2fs"), {"-U", "random", copy}), 0);
                 QCOMPARE(QProcess::execute(QStringLiteral("mount"), {"-o", "loop", copy, s.drive}),
                          0);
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
                 QCOMPARE(contents(s.path), cut);
                 QCOMPARE(stagingFoldersIn(s.inFolder), QStringList{QFileInfo(folder).fileName()});
                 finishedByTheNextRun(s);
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
        {.name = "a hard-linked file whose rewrite fails to reach the disk, then the next run",
         .converted = false,
         .said = QStringLiteral("kept whole in"),
         .leavesFolder = true,
         .strace = {"trace=fsync", "inject=fsync:error=EIO"},
         .arrange =
             [](Scene &s) {
                 QVERIFY(s.hardLink());
                 s.traceFilter = {"-P", s.path};
             },
         .check = finishedByTheNextRun},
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
        // Anyone who may read the file may lock it; that is no conversion.
        {.name = "a hard-linked file that another program holds a shared lock on",
         .arrange =
             [](Scene &s) {
                 QVERIFY(s.hardLink());
                 s.beside = std::make_shared<QProcess>();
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
                 QVERIFY(placeSox(bin, QStringLiteral("\"$SOX\" \"$@\" || exit\n"
                                                      "touch '%1/started'\n"
                                                      "while [ ! -e '%1/go' ]; do sleep 0.05; done")
                                           .arg(bin)));
                 s.beside = std::make_shared<QProcess>();
                 s.beside->setProcessEnvironment(withCache(s.cache));
                 s.beside->start(s.helper, {bin, s.original, s.path, QStringLiteral("8000")});
                 QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(bin + QStringLiteral("/started")),
                                          20000);
             },
         .check =
             [](const Scene &s) {
                 QCOMPARE(contents(s.path), Before);
                 QVERIFY(writeFile(s.folder.filePath(QStringLiteral("held/go")), ""));
                 QVERIFY(s.beside->waitForFinished(60000));
                 QVERIFY2(s.beside->exitCode() == 0, s.beside->readAll().constData());
                 QCOMPARE(phoneHeaderProblem(contents(s.path), 8000), QString());
                 QCOMPARE(contents(s.secondLink), contents(s.path));
                 QCOMPARE(stagingFoldersIn(s.inFolder), QStringList());
             }},
        // A FUSE view tells neither the drive's identity nor the inode's
        // generation; the contents tell the file all the same.
        {.name = "a hard-linked file written through a FUSE view, its rewrite cut short, then "
                 "seen without the view, and the other way round",
         .converted = false,
         .said = QString(),
         .existing = false,
         .needsRoot = true,
         .killed = true,
         .leavesFolder = true,
         // The reservation on a drive it cannot tell gives back what it took first.
         .strace = {"trace=ftruncate", "inject=ftruncate:signal=KILL:when=2"},
         .unmet = withoutFuse,
         .arrange =
             [](Scene &s) {
                 QVERIFY(s.folder.mkdir(QStringLiteral("U"))
                         && s.folder.mkdir(QStringLiteral("F")));
                 const QString real = s.folder.filePath(QStringLiteral("U/ring.wav"));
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
                 QVERIFY(mountAgain({"--bind", real}, s.inFolder));
                 finishedByTheNextRun(s);
                 QVERIFY(writeFile(s.secondLink, LongBefore));
                 const ScopedVariable noLeakCheck("ASAN_OPTIONS", "detect_leaks=0");
                 const Outcome killed =
                     run(QStringLiteral("strace"),
                         {"-f", "-o", "/dev/null", "-P", s.path, "-e", "trace=ftruncate", "-e",
                          "inject=ftruncate:signal=KILL", s.helper, QString(), s.original, s.path,
                          "8000"});
                 QVERIFY(killed.crashed || killed.exitCode == 128 + SIGKILL);
                 cutMixLeft(s);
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
                 s.beside->start(s.helper, {bin, s.original, real, QStringLiteral("8000")});
                 QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(bin + QStringLiteral("/started")),
                                          20000);
             },
         .check =
             [](const Scene &s) {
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
                 s.input = QDir(view).filePath(QStringLiteral(".wavoria-AbCdEf/sound.wav"));
                 s.inFolder = s.folder.filePath(QStringLiteral("U"));
                 s.path = QDir(s.inFolder).filePath(QStringLiteral("x.wav"));
                 s.written = s.path;
             },
         .check =
             [](const Scene &s) {
                 QCOMPARE(contents(s.input), contents(s.original));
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
                 QVERIFY(writeFile(leftover + QStringLiteral("/new.wav"), {}));
                 QVERIFY(writeFile(leftover + QStringLiteral("/sound.wav"), {}));
                 // What an empty name probe is not: the user's.
                 const QString mine = QDir(s.inFolder).filePath(QStringLiteral(".wavoria-UsErSs"));
                 QVERIFY(QDir().mkdir(mine));
                 QCOMPARE(::chmod(QFile::encodeName(mine).constData(), 0700), 0);
                 QVERIFY(writeFile(mine + QStringLiteral("/notes.txt"), "mine"));
             },
         .check =
             [](const Scene &s) {
                 QCOMPARE(stagingFoldersIn(s.inFolder), QStringList{".wavoria-UsErSs"});
             }},
        {.name = "a new file whose folder fails to reach the disk after the rename",
         .converted = false,
         .said = QStringLiteral("did not confirm that the change is on the disk: Input/output "
                                "error; a power cut could still undo it"),
         .existing = false,
         .strace = {"trace=fsync", "inject=fsync:error=EIO"},
         .arrange =
             [](Scene &s) {
                 s.traceFilter = {"-P", s.inFolder};
             },
         .check =
             [](const Scene &s) {
                 QVERIFY2(contents(s.trace).contains("EIO (Input/output error) (INJECTED)"),
                          contents(s.trace).constData());
                 QCOMPARE(phoneHeaderProblem(contents(s.path), 8000), QString());
             }},
        {.name = "the input inside the folder a killed run left",
         .existing = false,
         .leavesFolder = true,
         .arrange =
             [](Scene &s) {
                 const QString leftover = s.folder.filePath(QStringLiteral(".wavoria-AbCdEf"));
                 QVERIFY(s.folder.mkdir(QStringLiteral(".wavoria-AbCdEf")));
                 QCOMPARE(::chmod(QFile::encodeName(leftover).constData(), 0700), 0);
                 s.input = leftover + QStringLiteral("/sound.wav");
                 QVERIFY(QFile::copy(s.original, s.input));
             },
         .check =
             [](const Scene &s) {
                 QCOMPARE(contents(s.input), contents(s.original));
                 QCOMPARE(stagingFoldersIn(s.folder.path()),
                          QStringList{QStringLiteral(".wavoria-AbCdEf")});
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
                 QVERIFY2(contents(s.trace).contains("RENAME_NOREPLACE) = -1 EINVAL"),
                          contents(s.trace).constData());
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
    void initTestCase();
    void targets_data();
    void targets();
    void resultReachesTheDiskBeforeItsName_data();
    void resultReachesTheDiskBeforeItsName();
    void runsSideBySide();
    void soxEndsWithTheProgram();

private:
    QTemporaryDir m_dir;
    QString m_input;
    QString m_threeSeconds;
    QString m_minute;
    QString m_helper;
};

void TestStagedTarget::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Reachable for the user with no rights, as is the helper's copy.
    QVERIFY(QFile::setPermissions(m_dir.path(), QFile::permissions(m_dir.path()) | QFile::ExeOther
                                                    | QFile::ReadOther));
    m_input = m_dir.filePath(QStringLiteral("input.wav"));
    QCOMPARE(QProcess::execute(installedSox(), {"-V1", "-n", "-r", "22050", "-c", "2", m_input,
                                                "synth", "0.5", "sine", "440"}),
             0);
    QVERIFY(QFile::setPermissions(m_input, QFile::permissions(m_input) | QFile::ReadOther));
    // Three seconds of stereo at 44.1 kHz: a result of several pages.
    m_threeSeconds = m_dir.filePath(QStringLiteral("longer.wav"));
    QCOMPARE(QProcess::execute(installedSox(), {"-V1", "-n", "-r", "44100", "-c", "2",
                                                m_threeSeconds, "synth", "3", "sine", "440"}),
             0);
    m_minute = m_dir.filePath(QStringLiteral("minute.wav"));
    QCOMPARE(QProcess::execute(installedSox(), {"-V1", "-n", "-r", "8000", "-c", "1", m_minute,
                                                "synth", "60", "sine", "440"}),
             0);
    QVERIFY(QFile::setPermissions(m_minute, QFile::permissions(m_minute) | QFile::ReadOther));
    m_helper = m_dir.filePath(QStringLiteral("helper"));
    QVERIFY(QFile::copy(helper(), m_helper));
}

void TestStagedTarget::targets_data()
{
    QTest::addColumn<int>("row");
    const std::vector<TargetRow> &rows = targetRows();
    for (size_t i = 0; i < rows.size(); ++i)
        QTest::newRow(rows[i].name) << int(i);
}

void TestStagedTarget::targets()
{
    QFETCH(int, row);
    const TargetRow &target = targetRows().at(size_t(row));
    Scene s;
    s.root = ::geteuid() == 0;
    // A user mounts a tmpfs in namespaces of its own, as root there; a loop
    // device needs root.
    if ((target.drive == Drive::Ext4 || target.drive == Drive::Btrfs) && !s.root)
        QSKIP("a drive on a loop device needs root");
    if (target.drive == Drive::Tmpfs && !s.root) {
        if (QProcess::execute(QStringLiteral("unshare"), {"--map-root-user", "--mount", "true"})
            != 0)
            QSKIP("mounting a drive needs root or user namespaces");
        WAVORIA_RERUN_ROW({QStringLiteral("unshare"), QStringLiteral("--map-root-user"),
                           QStringLiteral("--mount")});
    }
    if (target.needsRoot && !s.root)
        QSKIP("making another user's files needs root");
    if (!target.strace.isEmpty() && !tracerWorks())
        QSKIP("strace cannot trace here");
    if (const QString unmet = target.unmet(); !unmet.isEmpty())
        QSKIP(qPrintable(unmet));
    // Root's rights are dropped for the rows about permissions; a user has none to drop.
    const bool dropRights = target.asNobody && s.root;

    QTemporaryDir scratch(m_dir.filePath(QStringLiteral("row-XXXXXX")));
    s.folder = QDir(scratch.path());
    s.drive = s.folder.filePath(QStringLiteral("drive"));
    QVERIFY(s.folder.mkdir(QStringLiteral("drive")));
    const auto unmount = qScopeGuard([&] {
        if (s.beside) {
            s.beside->kill();
            s.beside->waitForFinished();
        }
        for (const QString &mount : std::as_const(s.mounts))
            QProcess::execute(QStringLiteral("umount"), {mount});
    });
    if (const QString unmounted = mountDrive(target.drive, s.folder, s.drive); !unmounted.isEmpty())
        QSKIP(qPrintable(unmounted));
    if (target.drive != Drive::None)
        s.mounts << s.drive;
    s.inFolder = target.drive != Drive::None ? s.drive : s.folder.path();
    s.path = QDir(s.inFolder).filePath(QStringLiteral("ring.wav"));
    s.written = s.path;
    s.linkedFile = s.folder.filePath(QStringLiteral("card/ring.wav"));
    s.secondLink = QDir(s.inFolder).filePath(QStringLiteral("second.wav"));
    s.privateFile = s.folder.filePath(QStringLiteral("private.wav"));
    // A tmpfs that every system has, for the row whose cache a power cut would empty.
    QTemporaryDir memory(QStringLiteral("/dev/shm/wavoria-XXXXXX"));
    if (target.cacheInMemory
        && (!memory.isValid() || inMemory(s.folder.path()) || !inMemory(memory.path())))
        QSKIP("needs /dev/shm in memory, and this test's folder on a disk");
    s.cache = target.cacheInMemory ? memory.path() : s.folder.filePath(QStringLiteral("cache"));
    // Where the runner may write also when the folder is not its to write in.
    s.trace = QDir(s.cache).filePath(QStringLiteral("trace"));
    s.input = m_input;
    s.original = m_input;
    s.threeSeconds = m_threeSeconds;
    s.minute = m_minute;
    s.helper = m_helper;
    QVERIFY(s.folder.mkdir(QStringLiteral("card")));
    QVERIFY(QDir().mkpath(s.cache));
    if (target.existing)
        QVERIFY(writeFile(s.path, Before));
    s.mode = [] {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        return 0666 & ~mask;
    }();
    s.group = ::getegid();
    target.arrange(s);
    if (QTest::currentTestFailed())
        return;

    QStringList through;
    if (!target.strace.isEmpty()) {
        through = QStringList{"strace", "-f", "-y", "-o", s.trace} + s.traceFilter;
        for (const QString &expression : target.strace)
            through << QStringLiteral("-e") << expression;
    }
    // A sanitizer build's leak check cannot run under a tracer.
    const ScopedVariable leakCheck("ASAN_OPTIONS", target.strace.isEmpty()
                                                       ? qgetenv("ASAN_OPTIONS")
                                                       : QByteArray("detect_leaks=0"));
    if (dropRights) {
        // The folder is the runner's to write in, but for the row that says otherwise.
        if (!target.readOnlyFolder)
            QVERIFY(chown(s.folder.path(), Nobody, NoGroup));
        QVERIFY(chown(s.cache, Nobody, NoGroup));
        QVERIFY(QFile::setPermissions(s.folder.path(), QFile::permissions(s.folder.path())
                                                           | QFile::ExeOther | QFile::ReadOther));
        through << QStringList{"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
    }
    const QFile::Permissions folderPermissions = QFile::permissions(s.folder.path());
    if (target.readOnlyFolder && !s.root)
        QVERIFY(QFile::setPermissions(s.folder.path(), QFile::ReadOwner | QFile::ExeOwner));
    const auto writable =
        qScopeGuard([&] { QFile::setPermissions(s.folder.path(), folderPermissions); });
    s.before = status(s.path);
    s.aclBefore = aclOf(s.path);

    const ScopedVariable cacheHome("XDG_CACHE_HOME", QFile::encodeName(s.cache));
    const QStringList arguments{s.startDirectory, s.input, s.path, QStringLiteral("8000")};
    const Outcome outcome =
        through.isEmpty()
            ? run(m_helper, arguments)
            : run(through.first(), through.mid(1) + QStringList{m_helper} + arguments);
    QVERIFY2(outcome.said.contains(target.said), qPrintable(outcome.said));
    if (target.killed)
        QVERIFY2(outcome.crashed || outcome.exitCode == 128 + SIGKILL, qPrintable(outcome.said));
    else
        QCOMPARE(outcome.exitCode, target.converted ? 0 : 1);
    if (!target.leavesFolder) {
        QCOMPARE(stagingFoldersIn(s.folder.path()), QStringList());
        QCOMPARE(stagingFoldersIn(s.inFolder), QStringList());
        QCOMPARE(stagingFoldersIn(QDir(s.cache).filePath(QStringLiteral("wavoria"))),
                 QStringList());
    }
    if (target.converted)
        QCOMPARE(phoneHeaderProblem(contents(s.written), 8000), QString());
    target.check(s);
}

void TestStagedTarget::resultReachesTheDiskBeforeItsName_data()
{
    QTest::addColumn<bool>("inPlace");
    QTest::newRow("renamed over the target") << false;
    QTest::newRow("written in place, the result kept whole meanwhile") << true;
}

void TestStagedTarget::resultReachesTheDiskBeforeItsName()
{
    QFETCH(bool, inPlace);
    if (!tracerWorks())
        QSKIP("strace cannot trace here");
    QTemporaryDir scratch;
    const QString target = QDir(scratch.path()).filePath(QStringLiteral("ring.wav"));
    const QString log = QDir(scratch.path()).filePath(QStringLiteral("trace"));
    QVERIFY(writeFile(target, Before));
    if (inPlace)
        QCOMPARE(::link(QFile::encodeName(target).constData(),
                        QFile::encodeName(target + QStringLiteral(".2")).constData()),
                 0);
    // A sanitizer build's leak check cannot run under a tracer.
    const ScopedVariable noLeakCheck("ASAN_OPTIONS", "detect_leaks=0");
    const Outcome outcome =
        run(QStringLiteral("strace"),
            QStringList{"-f", "-y", "-e",
                        "trace=fsync,fdatasync,rename,renameat,renameat2,copy_file_range,unlinkat",
                        "-o", log, m_helper, QString(), m_input, target, QStringLiteral("8000")});
    QCOMPARE(outcome.exitCode, 0);

    const QStringList calls = QString::fromLocal8Bit(contents(log)).split(QLatin1Char('\n'));
    const QString shown = calls.join(QLatin1Char('\n'));
    const QString folder = QRegularExpression::escape(scratch.path());
    const QString file = QRegularExpression::escape(target);
    const QString staging = folder + QStringLiteral("/\\.wavoria-\\w{6}");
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
    const qsizetype onDisk =
        findCall(calls, QStringLiteral("fsync\\(\\d+<%1>\\) = 0").arg(staging), named);
    const qsizetype firstWrite = findCall(
        calls, QStringLiteral("copy_file_range\\(\\d+<[^>]*>, [^,]*, \\d+<%1>").arg(file), 0);
    const qsizetype synced =
        findCall(calls, QStringLiteral("fsync\\(\\d+<%1>\\) = 0").arg(file), firstWrite);
    const qsizetype dropped = findCall(
        calls, QStringLiteral("unlinkat\\(\\d+<%1>, \"converted\\.wav\", 0\\) = 0").arg(staging),
        0);
    QVERIFY2(flushed >= 0 && recorded > flushed && named > recorded && onDisk > named
                 && firstWrite > onDisk && synced > firstWrite && dropped > synced,
             qPrintable(shown));
}

void TestStagedTarget::runsSideBySide()
{
    // Each run sweeps the folder as the others make theirs; a few rounds, as
    // the moments at stake last microseconds.
    QTemporaryDir scratch;
    const QDir folder(scratch.path());
    for (int round = 0; round < 4; ++round) {
        std::vector<std::unique_ptr<QProcess>> runs;
        for (int i = 0; i < 16; ++i) {
            runs.push_back(std::make_unique<QProcess>());
            runs.back()->setProcessChannelMode(QProcess::MergedChannels);
            runs.back()->start(m_helper, {QString(), m_input,
                                          folder.filePath(QStringLiteral("ring-%1.wav").arg(i)),
                                          QStringLiteral("8000")});
        }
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
    QVERIFY(placeSox(scratch.path(), QStringLiteral("echo $$ > '%1'\nexec sleep 30").arg(pidFile)));

    QProcess program;
    program.start(m_helper, {scratch.path(), m_input, target, QStringLiteral("8000")});
    QVERIFY(program.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(!contents(pidFile).trimmed().isEmpty(), 10000);
    const pid_t sox = contents(pidFile).trimmed().toInt();
    QCOMPARE(stagingFoldersIn(folder.path()).size(), 1);
    ::kill(program.processId(), SIGKILL);
    QVERIFY(program.waitForFinished());
    QTRY_VERIFY_WITH_TIMEOUT(isGone(sox), 10000);
    QCOMPARE(contents(target), Before);

    // The killed run's staging folder goes with the next run into the folder;
    // a live run's, and a file of the user's that looks alike, stay.
    const QStringList abandoned = stagingFoldersIn(folder.path());
    QCOMPARE(abandoned.size(), 1);
    QVERIFY(folder.mkdir(QStringLiteral(".wavoria-AbCdEf")));
    QProcess holder;
    holder.start(QStringLiteral("flock"),
                 {folder.filePath(QStringLiteral(".wavoria-AbCdEf")), QStringLiteral("sh"),
                  QStringLiteral("-c"), QStringLiteral("echo locked; exec sleep 30")});
    QVERIFY(holder.waitForReadyRead(10000));
    QVERIFY(writeFile(folder.filePath(QStringLiteral(".wavoria-notes")), "mine"));
    QVERIFY(QFile::remove(folder.filePath(QStringLiteral("sox"))));
    const Outcome next = run(m_helper, {scratch.path(), m_input, target, QStringLiteral("8000")});
    holder.kill();
    holder.waitForFinished();
    QCOMPARE(next.exitCode, 0);
    QCOMPARE(stagingFoldersIn(folder.path()),
             (QStringList{QStringLiteral(".wavoria-AbCdEf"), QStringLiteral(".wavoria-notes")}));
}

QTEST_GUILESS_MAIN(TestStagedTarget)
#include "tst_StagedTarget.moc"
