// SPDX-License-Identifier: GPL-3.0-or-later
#include "RerunRow.h"
#include "TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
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

enum class Target {
    New,
    Private,
    GroupReadable,
    SetGroupIdWithAcl,
    InFolderWithDefaultAcl,
    SymbolicLink,
    LinkThroughDotDot,
    SecondHardLink,
    Fifo,
    ReadOnly,
    OtherUsersReadOnly,
    OtherUsersWritable,
    InReadOnlyFolder,
    InReadOnlyFolderWithCacheInMemory,
    InReadOnlyFolderWithCacheFull,
    SwappedForLink,
    NameTooLong,
    OnFullDrive,
    OnReadOnlyDrive,
    DriveFillsDuringWrite,
    OnDriveWithoutNoReplace,
};

// The rows of a file written in place because its folder takes no new file.
bool inReadOnlyFolder(Target target)
{
    return target == Target::InReadOnlyFolder || target == Target::InReadOnlyFolderWithCacheInMemory
           || target == Target::InReadOnlyFolderWithCacheFull;
}

// The rows that make a drive of their own, a small tmpfs.
bool mountsDrive(Target target)
{
    return target == Target::OnFullDrive || target == Target::OnReadOnlyDrive;
}

struct Outcome {
    int exitCode = -1;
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
    return {process.exitCode(), QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed()};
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

} // namespace

Q_DECLARE_METATYPE(Target)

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
    void oldContentsOutliveAnInterruptedRewrite();
    void runsSideBySide();
    void soxEndsWithTheProgram();

private:
    QTemporaryDir m_dir;
    QString m_input;
    QString m_longer;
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
    m_longer = m_dir.filePath(QStringLiteral("longer.wav"));
    QCOMPARE(QProcess::execute(installedSox(), {"-V1", "-n", "-r", "44100", "-c", "2", m_longer,
                                                "synth", "3", "sine", "440"}),
             0);
    m_helper = m_dir.filePath(QStringLiteral("helper"));
    QVERIFY(QFile::copy(helper(), m_helper));
}

void TestStagedTarget::targets_data()
{
    QTest::addColumn<Target>("target");
    QTest::addColumn<bool>("asNobody");
    QTest::addColumn<bool>("converted");
    QTest::addColumn<QString>("said");

    QTest::newRow("a new file") << Target::New << false << true << "Converted";
    QTest::newRow("an existing file of mode 0600")
        << Target::Private << false << true << "Converted";
    QTest::newRow("an existing file of mode 0640 and another group")
        << Target::GroupReadable << false << true << "Converted";
    QTest::newRow("a set-group-ID file with an ACL entry and an extended attribute")
        << Target::SetGroupIdWithAcl << false << true << "Converted";
    QTest::newRow("a file without an ACL in a folder whose new files get one")
        << Target::InFolderWithDefaultAcl << false << true << "Converted";
    QTest::newRow("a symbolic link to a file elsewhere")
        << Target::SymbolicLink << false << true << "Converted";
    QTest::newRow("a link whose .. leads on from the real folder of the link, not the input")
        << Target::LinkThroughDotDot << false << true << "Converted";
    QTest::newRow("a file with a second hard link")
        << Target::SecondHardLink << false << true << "Converted";
    QTest::newRow("a named pipe") << Target::Fifo << false << false << "a named pipe";
    QTest::newRow("a read-only file") << Target::ReadOnly << true << false << "write-protected";
    QTest::newRow("a file of another user, read-only for us")
        << Target::OtherUsersReadOnly << true << false << "write-protected";
    QTest::newRow("a file of another user that we may write")
        << Target::OtherUsersWritable << true << true << "Converted";
    QTest::newRow("a writable file in a folder we may not write")
        << Target::InReadOnlyFolder << true << true << "Converted";
    QTest::newRow("a writable file in a folder we may not write, the cache held in memory")
        << Target::InReadOnlyFolderWithCacheInMemory << true << false << "in memory only";
    QTest::newRow("a writable file in a folder we may not write, the cache's drive full")
        << Target::InReadOnlyFolderWithCacheFull << true << false << "could not be kept in";
    QTest::newRow("a hard-linked file swapped for a link to a private file during the run")
        << Target::SwappedForLink << false << false << "was replaced by another file";
    QTest::newRow("a name longer than the drive holds")
        << Target::NameTooLong << false << false << "cannot hold a file of that name";
    QTest::newRow("a hard-linked file on a drive with room for the result, not for the rewrite")
        << Target::OnFullDrive << false << false << "not enough room";
    QTest::newRow("a file on a drive mounted read-only")
        << Target::OnReadOnlyDrive << false << false << "mounted read-only";
    QTest::newRow("a hard-linked file on a drive that fills during the rewrite")
        << Target::DriveFillsDuringWrite << false << false << "not enough room";
    QTest::newRow("a new file on a drive that cannot promise a rename replaces nothing")
        << Target::OnDriveWithoutNoReplace << false << true << "Converted";
}

void TestStagedTarget::targets()
{
    QFETCH(Target, target);
    QFETCH(bool, asNobody);
    QFETCH(bool, converted);
    QFETCH(QString, said);
    const bool root = ::geteuid() == 0;
    // A user mounts a drive in namespaces of its own, as root there.
    if (mountsDrive(target) && !root) {
        if (QProcess::execute(QStringLiteral("unshare"), {"--map-root-user", "--mount", "true"})
            != 0)
            QSKIP("mounting a drive needs root or user namespaces");
        WAVORIA_RERUN_ROW({QStringLiteral("unshare"), QStringLiteral("--map-root-user"),
                           QStringLiteral("--mount")});
    }
    if ((target == Target::OtherUsersReadOnly || target == Target::OtherUsersWritable) && !root)
        QSKIP("making another user's files needs root");
    const bool injected = target == Target::DriveFillsDuringWrite
                          || target == Target::InReadOnlyFolderWithCacheFull
                          || target == Target::OnDriveWithoutNoReplace;
    if (injected && !tracerWorks())
        QSKIP("strace cannot trace here");
    // Root's rights are dropped for the rows about permissions; a user has none to drop.
    const bool dropRights = asNobody && root;

    QTemporaryDir scratch(m_dir.filePath(QStringLiteral("row-XXXXXX")));
    const QDir folder(scratch.path());
    const QString drive = folder.filePath(QStringLiteral("drive"));
    QVERIFY(folder.mkdir(QStringLiteral("drive")));
    if (mountsDrive(target))
        QCOMPARE(QProcess::execute(QStringLiteral("mount"),
                                   {"-t", "tmpfs", "-o", "size=256k", "tmpfs", drive}),
                 0);
    const auto unmount = qScopeGuard([&] {
        if (mountsDrive(target))
            QProcess::execute(QStringLiteral("umount"), {drive});
    });
    const QString inFolder = mountsDrive(target) ? drive : folder.path();
    QString path = QDir(inFolder).filePath(QStringLiteral("ring.wav"));
    const QString elsewhere = folder.filePath(QStringLiteral("card/ring.wav"));
    const QString second = QDir(inFolder).filePath(QStringLiteral("second.wav"));
    const QString victim = folder.filePath(QStringLiteral("private.wav"));
    // A tmpfs that every system has, for the row whose cache a power cut would empty.
    QTemporaryDir memory(QStringLiteral("/dev/shm/wavoria-XXXXXX"));
    const bool cacheInMemory = target == Target::InReadOnlyFolderWithCacheInMemory;
    if (cacheInMemory && (!memory.isValid() || inMemory(folder.path()) || !inMemory(memory.path())))
        QSKIP("needs /dev/shm in memory, and this test's folder on a disk");
    const QString cache = cacheInMemory ? memory.path() : folder.filePath(QStringLiteral("cache"));
    QString input = m_input;
    QString written = path;
    QString startDirectory;
    QStringList through;
    QVERIFY(folder.mkdir(QStringLiteral("card")));
    QVERIFY(QDir().mkpath(cache));
    if (target != Target::New && target != Target::Fifo && target != Target::SymbolicLink
        && target != Target::LinkThroughDotDot && target != Target::NameTooLong
        && target != Target::OnDriveWithoutNoReplace)
        QVERIFY(writeFile(path, Before));
    const uint umaskBits = [] {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        return uint(mask);
    }();
    mode_t mode = 0666 & ~umaskBits;
    gid_t group = ::getegid();
    const auto hardLink = [&] {
        return ::link(QFile::encodeName(path).constData(), QFile::encodeName(second).constData())
               == 0;
    };
    switch (target) {
    case Target::New:
        break;
    case Target::Private:
        mode = 0600;
        break;
    case Target::GroupReadable:
    case Target::SetGroupIdWithAcl:
        mode = target == Target::GroupReadable ? 0640 : 02750;
        // A group of our own other than the one a new file gets, where there is one.
        if (root)
            group = NoGroup;
        QVERIFY(chown(path, ::geteuid(), group));
        break;
    case Target::SymbolicLink:
        QVERIFY(writeFile(elsewhere, Before));
        QVERIFY(QFile::link(QStringLiteral("card/ring.wav"), path));
        break;
    case Target::LinkThroughDotDot:
        // via/ring.wav read as text is the input; the kernel finds r2/song.wav.
        input = folder.filePath(QStringLiteral("song.wav"));
        QVERIFY(QFile::copy(m_input, input));
        QVERIFY(folder.mkpath(QStringLiteral("r2/sub")));
        QVERIFY(QFile::link(QStringLiteral("r2/sub"), folder.filePath(QStringLiteral("via"))));
        QVERIFY(QFile::link(QStringLiteral("../song.wav"),
                            folder.filePath(QStringLiteral("r2/sub/ring.wav"))));
        path = folder.filePath(QStringLiteral("via/ring.wav"));
        written = folder.filePath(QStringLiteral("r2/song.wav"));
        break;
    case Target::SecondHardLink:
    case Target::OnFullDrive:
    case Target::DriveFillsDuringWrite:
        QVERIFY(hardLink());
        break;
    case Target::SwappedForLink:
        QVERIFY(hardLink());
        QVERIFY(writeFile(victim, "private", QFile::ReadOwner | QFile::WriteOwner));
        startDirectory = folder.filePath(QStringLiteral("bin"));
        QVERIFY(folder.mkdir(QStringLiteral("bin")));
        QVERIFY(placeSox(startDirectory, QStringLiteral("\"$SOX\" \"$@\" || exit\n"
                                                        "rm '%1' && ln -s '%2' '%1'")
                                             .arg(path, victim)));
        break;
    case Target::Fifo:
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
        break;
    case Target::ReadOnly:
        mode = 0444;
        if (root)
            QVERIFY(chown(path, Nobody, NoGroup));
        break;
    case Target::OtherUsersReadOnly:
        mode = 0644;
        break;
    case Target::OtherUsersWritable:
        mode = 0666;
        break;
    case Target::InReadOnlyFolder:
    case Target::InReadOnlyFolderWithCacheInMemory:
    case Target::InReadOnlyFolderWithCacheFull:
        mode = 0644;
        if (root)
            QVERIFY(chown(path, Nobody, NoGroup));
        break;
    case Target::NameTooLong:
        path = folder.filePath(QString(300, QLatin1Char('n')) + QStringLiteral(".wav"));
        break;
    case Target::InFolderWithDefaultAcl:
    case Target::OnReadOnlyDrive:
    case Target::OnDriveWithoutNoReplace:
        break;
    }
    if (QFileInfo(path).isFile() && !QFileInfo(path).isSymLink())
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode), 0);
    if (target == Target::SetGroupIdWithAcl) {
        QCOMPARE(QProcess::execute(QStringLiteral("setfacl"), {"-m", "u:65534:rw", path}), 0);
        QCOMPARE(::setxattr(QFile::encodeName(path).constData(), "user.note", "kept", 4, 0), 0);
    }
    if (target == Target::InFolderWithDefaultAcl)
        QCOMPARE(QProcess::execute(QStringLiteral("setfacl"), {"-d", "-m", "u:65534:rw", inFolder}),
                 0);
    if (target == Target::OnFullDrive) {
        // Room for SoX's result and the old contents' copy, but not for the
        // target to grow to the result's length.
        const QString probe = folder.filePath(QStringLiteral("probe.wav"));
        QCOMPARE(run(m_helper, {QString(), m_longer, probe, QStringLiteral("8000")}).exitCode, 0);
        input = m_longer;
        const qint64 page = 4096;
        const qint64 room = (QFileInfo(probe).size() + page - 1) / page * page + page;
        QVERIFY(writeFile(QDir(drive).filePath(QStringLiteral("filler")),
                          QByteArray(freeBytes(drive) - room, 'x')));
        QCOMPARE(freeBytes(drive), room);
    }
    if (target == Target::OnReadOnlyDrive)
        QCOMPARE(QProcess::execute(QStringLiteral("mount"), {"-o", "remount,bind,ro", drive}), 0);
    // Where the runner may write also when the folder is not its to write in.
    const QString trace = QDir(cache).filePath(QStringLiteral("trace"));
    // The first positioned write copies the old contents, the second begins
    // the rewrite. A file system such as a FUSE one refuses the flag that
    // makes a rename refuse to replace.
    const bool renames = target == Target::OnDriveWithoutNoReplace;
    if (injected)
        through = QStringList{"strace",
                              "-f",
                              "-y",
                              "-o",
                              trace,
                              "-e",
                              renames ? "trace=renameat2" : "trace=pwrite64",
                              "-e",
                              renames ? "inject=renameat2:error=EINVAL"
                              : target == Target::DriveFillsDuringWrite
                                  ? "inject=pwrite64:error=ENOSPC:when=2"
                                  : "inject=pwrite64:error=ENOSPC:when=1"};
    // A sanitizer build's leak check cannot run under a tracer.
    const ScopedVariable leakCheck("ASAN_OPTIONS",
                                   injected ? "detect_leaks=0" : qgetenv("ASAN_OPTIONS"));
    if (dropRights) {
        // The folder is the runner's to write in, but for the row that says otherwise.
        if (!inReadOnlyFolder(target))
            QVERIFY(chown(folder.path(), Nobody, NoGroup));
        QVERIFY(chown(cache, Nobody, NoGroup));
        QVERIFY(QFile::setPermissions(folder.path(), QFile::permissions(folder.path())
                                                         | QFile::ExeOther | QFile::ReadOther));
        through << QStringList{"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
    }
    const QFile::Permissions folderPermissions = QFile::permissions(folder.path());
    if (inReadOnlyFolder(target) && !root)
        QVERIFY(QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::ExeOwner));
    const auto writable =
        qScopeGuard([&] { QFile::setPermissions(folder.path(), folderPermissions); });
    const struct stat before = status(path);
    const QString aclBefore = aclOf(path);

    const ScopedVariable cacheHome("XDG_CACHE_HOME", QFile::encodeName(cache));
    const QStringList arguments{startDirectory, input, path, QStringLiteral("8000")};
    const Outcome outcome =
        through.isEmpty()
            ? run(m_helper, arguments)
            : run(through.first(), through.mid(1) + QStringList{m_helper} + arguments);
    QVERIFY2(outcome.said.contains(said), qPrintable(outcome.said));
    QCOMPARE(outcome.exitCode, converted ? 0 : 1);
    QCOMPARE(stagingFoldersIn(folder.path()), QStringList());
    QCOMPARE(stagingFoldersIn(inFolder), QStringList());
    QCOMPARE(stagingFoldersIn(QDir(cache).filePath(QStringLiteral("wavoria"))), QStringList());

    const struct stat after = status(path);
    if (!converted) {
        switch (target) {
        case Target::SwappedForLink:
            QCOMPARE(contents(victim), QByteArray("private"));
            QCOMPARE(contents(second), Before);
            break;
        case Target::NameTooLong:
            QVERIFY(!QFileInfo::exists(path));
            break;
        case Target::DriveFillsDuringWrite:
            QVERIFY2(QString::fromLocal8Bit(contents(trace))
                         .contains(QRegularExpression(
                             QStringLiteral("pwrite64\\(\\d+<%1>.*ENOSPC.*INJECTED")
                                 .arg(QRegularExpression::escape(path)))),
                     contents(trace).constData());
            Q_FALLTHROUGH();
        case Target::OnFullDrive:
            QCOMPARE(contents(second), Before);
            Q_FALLTHROUGH();
        default:
            QCOMPARE(after.st_mode, before.st_mode);
            if (target != Target::Fifo)
                QCOMPARE(contents(path), Before);
        }
        return;
    }
    QCOMPARE(phoneHeaderProblem(contents(written), 8000), QString());
    switch (target) {
    case Target::SymbolicLink:
        QVERIFY(QFileInfo(path).isSymLink());
        QCOMPARE(QFileInfo(path).symLinkTarget(), QFileInfo(elsewhere).absoluteFilePath());
        QCOMPARE(stagingFoldersIn(QFileInfo(elsewhere).path()), QStringList());
        break;
    case Target::LinkThroughDotDot:
        QCOMPARE(contents(input), contents(m_input));
        QVERIFY(QFileInfo(folder.filePath(QStringLiteral("r2/sub/ring.wav"))).isSymLink());
        break;
    case Target::SecondHardLink:
        QCOMPARE(contents(second), contents(path));
        QCOMPARE(after.st_ino, before.st_ino);
        break;
    case Target::OtherUsersWritable:
    case Target::InReadOnlyFolder:
        // Written in place: the same file, its owner and mode.
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_uid, before.st_uid);
        QCOMPARE(after.st_mode, before.st_mode);
        break;
    case Target::SetGroupIdWithAcl:
        QCOMPARE(after.st_mode, before.st_mode);
        QCOMPARE(after.st_gid, group);
        QVERIFY(aclBefore.contains(QLatin1String("user:65534:rw-")));
        QCOMPARE(aclOf(path), aclBefore);
        QCOMPARE(attribute(path, "user.note"), QByteArray("kept"));
        break;
    case Target::InFolderWithDefaultAcl:
        QCOMPARE(after.st_mode, before.st_mode);
        QCOMPARE(aclOf(path), aclBefore);
        QVERIFY(!aclBefore.contains(QLatin1String("user:65534")));
        break;
    case Target::OnDriveWithoutNoReplace:
        QVERIFY2(contents(trace).contains("RENAME_NOREPLACE) = -1 EINVAL"),
                 contents(trace).constData());
        QCOMPARE(after.st_mode & 07777, mode);
        break;
    default:
        QCOMPARE(after.st_mode & 07777, mode);
        QCOMPARE(after.st_gid, group);
        break;
    }
}

void TestStagedTarget::resultReachesTheDiskBeforeItsName_data()
{
    QTest::addColumn<bool>("inPlace");
    QTest::newRow("renamed over the target") << false;
    QTest::newRow("written in place, its old contents kept meanwhile") << true;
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
                        "trace=fsync,fdatasync,rename,renameat,renameat2,pwrite64,unlinkat", "-o",
                        log, m_helper, QString(), m_input, target, QStringLiteral("8000")});
    QCOMPARE(outcome.exitCode, 0);

    const QStringList calls = QString::fromLocal8Bit(contents(log)).split(QLatin1Char('\n'));
    const QString shown = calls.join(QLatin1Char('\n'));
    const QString folder = QRegularExpression::escape(scratch.path());
    const QString file = QRegularExpression::escape(target);
    const QString staging = folder + QStringLiteral("/\\.wavoria-\\w{6}");
    if (!inPlace) {
        // The staged file's contents, then its new name, then the folder's entry.
        const qsizetype flushed =
            findCall(calls, QStringLiteral("fsync\\(\\d+<%1/sound\\.wav>\\) = 0").arg(staging), 0);
        const qsizetype renamed = findCall(
            calls,
            QStringLiteral("renameat\\(\\d+<%1>, \"sound\\.wav\", \\d+<%2>, \"ring\\.wav\"\\) = 0")
                .arg(staging, folder),
            flushed);
        const qsizetype entry =
            findCall(calls, QStringLiteral("fsync\\(\\d+<%1>\\) = 0").arg(folder), renamed);
        QVERIFY2(flushed >= 0 && renamed > flushed && entry > renamed, qPrintable(shown));
        return;
    }
    // The old contents and their name on the disk before the target's first
    // byte changes, the new contents on it before the copy goes.
    const qsizetype copied =
        findCall(calls, QStringLiteral("fsync\\(\\d+<%1/previous\\.wav>\\) = 0").arg(staging), 0);
    const qsizetype named =
        findCall(calls, QStringLiteral("fsync\\(\\d+<%1>\\) = 0").arg(staging), copied);
    const qsizetype firstWrite =
        findCall(calls, QStringLiteral("pwrite64\\(\\d+<%1>").arg(file), 0);
    const qsizetype synced =
        findCall(calls, QStringLiteral("fsync\\(\\d+<%1>\\) = 0").arg(file), firstWrite);
    const qsizetype dropped = findCall(
        calls, QStringLiteral("unlinkat\\(\\d+<%1>, \"previous\\.wav\", 0\\) = 0").arg(staging), 0);
    QVERIFY2(copied >= 0 && named > copied && firstWrite > named && synced > firstWrite
                 && dropped > synced,
             qPrintable(shown));
}

void TestStagedTarget::oldContentsOutliveAnInterruptedRewrite()
{
    if (!tracerWorks())
        QSKIP("strace cannot trace here");
    QTemporaryDir scratch;
    const QDir folder(scratch.path());
    const QString target = folder.filePath(QStringLiteral("ring.wav"));
    QVERIFY(writeFile(target, Before));
    QCOMPARE(::link(QFile::encodeName(target).constData(),
                    QFile::encodeName(folder.filePath(QStringLiteral("second.wav"))).constData()),
             0);
    // Killed as its rewrite begins, the moment after which only the copy
    // holds the old contents: the first positioned write copies them, the
    // second is the target's.
    const ScopedVariable noLeakCheck("ASAN_OPTIONS", "detect_leaks=0");
    const Outcome killed =
        run(QStringLiteral("strace"), {"-f", "-o", "/dev/null", "-e", "trace=pwrite64", "-e",
                                       "inject=pwrite64:error=EIO:signal=KILL:when=2", m_helper,
                                       QString(), m_input, target, QStringLiteral("8000")});
    QVERIFY(killed.exitCode != 0);
    const QStringList kept = stagingFoldersIn(folder.path());
    QCOMPARE(kept.size(), 1);
    const QString copy = folder.filePath(kept.first() + QStringLiteral("/previous.wav"));
    QCOMPARE(contents(copy), Before);

    // The next run's sweep leaves the copy for the user to put back.
    const Outcome next = run(m_helper, {QString(), m_input, target, QStringLiteral("8000")});
    QCOMPARE(next.exitCode, 0);
    QCOMPARE(stagingFoldersIn(folder.path()), kept);
    QCOMPARE(contents(copy), Before);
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
