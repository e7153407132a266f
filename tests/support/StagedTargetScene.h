// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the staged target's tests share: a row's files, how its drive is
// made, the conversion run in a process of its own (as another user, under
// strace, or killed), and what the row then finds.
#include "RerunRow.h"
#include "TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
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

inline QString helper()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/wavoria_convert_helper");
}

inline Outcome run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000))
        return {};
    return {process.exitCode(), process.exitStatus() == QProcess::CrashExit,
            QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed()};
}

inline bool chown(const QString &path, uid_t owner, gid_t group)
{
    return ::lchown(QFile::encodeName(path).constData(), owner, group) == 0;
}

inline struct stat status(const QString &path)
{
    struct stat result {};
    ::lstat(QFile::encodeName(path).constData(), &result);
    return result;
}

inline bool isGone(pid_t pid)
{
    if (::kill(pid, 0) == -1 && errno == ESRCH)
        return true;
    // Killed, but not yet reaped by whoever inherited it.
    const QByteArray stat = contents(QStringLiteral("/proc/%1/stat").arg(pid));
    return stat.contains(") Z ");
}

inline bool tracerWorks()
{
    return QProcess::execute(QStringLiteral("strace"), {"-o", "/dev/null", "true"}) == 0;
}

inline QString aclOf(const QString &path)
{
    QProcess getfacl;
    getfacl.start(QStringLiteral("getfacl"), {"--omit-header", "--numeric", path});
    getfacl.waitForFinished();
    return getfacl.exitCode() == 0 ? QString::fromLocal8Bit(getfacl.readAllStandardOutput())
                                   : QString();
}

inline QByteArray attribute(const QString &path, const char *name)
{
    char value[256];
    const ssize_t length =
        ::getxattr(QFile::encodeName(path).constData(), name, value, sizeof value);
    return length < 0 ? QByteArray() : QByteArray(value, length);
}

inline bool inMemory(const QString &folder)
{
    struct statfs drive {};
    return ::statfs(QFile::encodeName(folder).constData(), &drive) == 0
           && drive.f_type == TMPFS_MAGIC;
}

inline qint64 freeBytes(const QString &folder)
{
    struct statvfs drive {};
    ::statvfs(QFile::encodeName(folder).constData(), &drive);
    return qint64(drive.f_bavail) * qint64(drive.f_frsize);
}

// The index of the first line from a trace's line from on that matches.
inline qsizetype findCall(const QStringList &calls, const QString &pattern, qsizetype from)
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
inline QString mountDrive(Drive drive, const QDir &folder, const QString &on)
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
inline qint64 resultSize(const Scene &s, const QString &input)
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
inline bool leaveRoom(const QString &drive, qint64 room)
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
inline QString withoutFuse()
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
inline void inputThroughFuse(Scene &s, const QString &outputName)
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

// Converts input into output in the row's folder with its sweep held, by a
// tracer, as it takes the lock of the folder held for the nth time; what the
// run said while it was held goes into said. Then whileHeld runs, the sweep
// goes on where it was held, and the program ends once the sweep has.
inline void convertWithSweepHeld(const Scene &s, const QString &held, int nth, const QString &input,
                                 const QString &output, QString *said,
                                 const std::function<void()> &whileHeld)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), s.cache);
    // A sanitizer build's leak check cannot run under a tracer.
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    QProcess tracer;
    tracer.setProcessEnvironment(environment);
    tracer.start(QStringLiteral("strace"),
                 {"-f", "-o", "/dev/null", "-P", held, "-e", "trace=flock", "-e",
                  QStringLiteral("inject=flock:delay_enter=600s:when=%1").arg(nth), s.helper,
                  QString(), input, output, QStringLiteral("8000")});
    QVERIFY(tracer.waitForStarted());
    const auto ended = qScopeGuard([&] {
        tracer.kill();
        tracer.waitForFinished();
    });
    while (!tracer.canReadLine() && tracer.waitForReadyRead(60000)) {
    }
    *said = QString::fromLocal8Bit(tracer.readLine()).trimmed();
    const pid_t program =
        contents(QStringLiteral("/proc/%1/task/%1/children").arg(tracer.processId()))
            .trimmed()
            .toInt();
    QVERIFY(program > 0);
    whileHeld();
    if (QTest::currentTestFailed())
        return;
    // Without its tracer, the program goes on from where it was held.
    tracer.kill();
    tracer.waitForFinished();
    QTRY_VERIFY_WITH_TIMEOUT(isGone(program), 60000);
}

inline void inputUntouched(const Scene &s)
{
    QCOMPARE(contents(s.input), contents(s.original));
}

// What a row that converts into a new file, or a file renamed over, finds.
inline void keepsModeAndGroup(const Scene &scene)
{
    const struct stat after = status(scene.path);
    QCOMPARE(after.st_mode & 07777, scene.mode);
    QCOMPARE(after.st_gid, scene.group);
}

// What a row that writes into the same file finds: its owner and mode.
inline void writtenInPlace(const Scene &scene)
{
    const struct stat after = status(scene.path);
    QCOMPARE(after.st_ino, scene.before.st_ino);
    QCOMPARE(after.st_uid, scene.before.st_uid);
    QCOMPARE(after.st_mode, scene.before.st_mode);
}

inline void leftAsItWas(const Scene &scene)
{
    QCOMPARE(status(scene.path).st_mode, scene.before.st_mode);
    QCOMPARE(contents(scene.path), Before);
}

// A file of another user's, or the runner's own where it is no root.
inline void ownedByNobody(Scene &scene, mode_t mode)
{
    QVERIFY(scene.setMode(mode));
    if (scene.root)
        QVERIFY(chown(scene.path, Nobody, NoGroup));
}

// The inputs every row may use, and the helper that runs a conversion, in a
// folder that the user with no rights may reach.
struct RowFiles {
    QString dir;
    QString input;
    QString threeSeconds;
    QString minute;
    QString helper;
};

inline void makeRowFiles(const QTemporaryDir &dir, RowFiles *files)
{
    files->dir = dir.path();
    QVERIFY(dir.isValid());
    // Reachable for the user with no rights, as is the helper's copy.
    QVERIFY(QFile::setPermissions(dir.path(), QFile::permissions(dir.path()) | QFile::ExeOther
                                                  | QFile::ReadOther));
    files->input = dir.filePath(QStringLiteral("input.wav"));
    QCOMPARE(QProcess::execute(installedSox(), {"-V1", "-n", "-r", "22050", "-c", "2", files->input,
                                                "synth", "0.5", "sine", "440"}),
             0);
    QVERIFY(
        QFile::setPermissions(files->input, QFile::permissions(files->input) | QFile::ReadOther));
    // Three seconds of stereo at 44.1 kHz: a result of several pages.
    files->threeSeconds = dir.filePath(QStringLiteral("longer.wav"));
    QCOMPARE(QProcess::execute(installedSox(), {"-V1", "-n", "-r", "44100", "-c", "2",
                                                files->threeSeconds, "synth", "3", "sine", "440"}),
             0);
    files->minute = dir.filePath(QStringLiteral("minute.wav"));
    QCOMPARE(QProcess::execute(installedSox(), {"-V1", "-n", "-r", "8000", "-c", "1", files->minute,
                                                "synth", "60", "sine", "440"}),
             0);
    QVERIFY(
        QFile::setPermissions(files->minute, QFile::permissions(files->minute) | QFile::ReadOther));
    files->helper = dir.filePath(QStringLiteral("helper"));
    QVERIFY(QFile::copy(helper(), files->helper));
}

// Sets up one row's files, runs its conversion and checks what it said and left.
inline void runTargetRow(const TargetRow &target, const RowFiles &files)
{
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

    QTemporaryDir scratch(QDir(files.dir).filePath(QStringLiteral("row-XXXXXX")));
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
    s.input = files.input;
    s.original = files.input;
    s.threeSeconds = files.threeSeconds;
    s.minute = files.minute;
    s.helper = files.helper;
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
            ? run(files.helper, arguments)
            : run(through.first(), through.mid(1) + QStringList{files.helper} + arguments);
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
