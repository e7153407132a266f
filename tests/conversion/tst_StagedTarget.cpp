// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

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
    SymbolicLink,
    SecondHardLink,
    Fifo,
    ReadOnly,
    OtherUsersReadOnly,
    OtherUsersWritable,
    InReadOnlyFolder,
};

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

QStringList stagingIn(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral(".wavoria-*")},
                                  QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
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
    void resultReachesTheDiskBeforeItsName();
    void soxEndsWithTheProgram();

private:
    QTemporaryDir m_dir;
    QString m_input;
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
    QTest::newRow("a symbolic link to a file elsewhere")
        << Target::SymbolicLink << false << true << "Converted";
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
}

void TestStagedTarget::targets()
{
    QFETCH(Target, target);
    QFETCH(bool, asNobody);
    QFETCH(bool, converted);
    QFETCH(QString, said);
    const bool root = ::geteuid() == 0;
    if (asNobody && !root)
        QSKIP("making another user's files needs root");

    QTemporaryDir scratch(m_dir.filePath(QStringLiteral("row-XXXXXX")));
    const QDir folder(scratch.path());
    const QString path = folder.filePath(QStringLiteral("ring.wav"));
    const QString elsewhere = folder.filePath(QStringLiteral("card/ring.wav"));
    const QString second = folder.filePath(QStringLiteral("second.wav"));
    QVERIFY(folder.mkdir(QStringLiteral("card")));
    if (target != Target::New && target != Target::Fifo && target != Target::SymbolicLink)
        QVERIFY(writeFile(path, Before));
    const uint umaskBits = [] {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        return uint(mask);
    }();
    mode_t mode = 0666 & ~umaskBits;
    gid_t group = ::getegid();
    switch (target) {
    case Target::New:
        break;
    case Target::Private:
        mode = 0600;
        break;
    case Target::GroupReadable:
        mode = 0640;
        // A group of our own other than the one a new file gets, where there is one.
        if (root)
            group = NoGroup;
        QVERIFY(chown(path, ::geteuid(), group));
        break;
    case Target::SymbolicLink:
        QVERIFY(writeFile(elsewhere, Before));
        QVERIFY(QFile::link(QStringLiteral("card/ring.wav"), path));
        break;
    case Target::SecondHardLink:
        QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(second).constData()),
                 0);
        break;
    case Target::Fifo:
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
        break;
    case Target::ReadOnly:
        mode = 0444;
        QVERIFY(chown(path, Nobody, NoGroup));
        break;
    case Target::OtherUsersReadOnly:
        mode = 0644;
        break;
    case Target::OtherUsersWritable:
        mode = 0666;
        break;
    case Target::InReadOnlyFolder:
        mode = 0644;
        QVERIFY(chown(path, Nobody, NoGroup));
        break;
    }
    if (QFileInfo(path).isFile() && !QFileInfo(path).isSymLink())
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode), 0);
    if (asNobody) {
        // The folder is the runner's to write in, but for the row that says otherwise.
        if (target != Target::InReadOnlyFolder)
            QVERIFY(chown(folder.path(), Nobody, NoGroup));
        QVERIFY(QFile::setPermissions(folder.path(), QFile::permissions(folder.path())
                                                         | QFile::ExeOther | QFile::ReadOther));
    }
    const struct stat before = status(path);

    const QStringList arguments{QString(), m_input, path, QStringLiteral("8000")};
    const Outcome outcome =
        asNobody ? run(QStringLiteral("setpriv"), QStringList{"--reuid=65534", "--regid=65534",
                                                              "--clear-groups", "--", m_helper}
                                                      + arguments)
                 : run(m_helper, arguments);
    QVERIFY2(outcome.said.contains(said), qPrintable(outcome.said));
    QCOMPARE(outcome.exitCode, converted ? 0 : 1);
    QCOMPARE(stagingIn(folder.path()), QStringList());

    const struct stat after = status(path);
    if (!converted) {
        QCOMPARE(after.st_mode, before.st_mode);
        if (target != Target::Fifo)
            QCOMPARE(contents(path), Before);
        return;
    }
    const QString written = target == Target::SymbolicLink ? elsewhere : path;
    QCOMPARE(phoneHeaderProblem(contents(written), 8000), QString());
    switch (target) {
    case Target::SymbolicLink:
        QVERIFY(QFileInfo(path).isSymLink());
        QCOMPARE(QFileInfo(path).symLinkTarget(), QFileInfo(elsewhere).absoluteFilePath());
        QCOMPARE(stagingIn(QFileInfo(elsewhere).path()), QStringList());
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
    default:
        QCOMPARE(after.st_mode & 07777, mode);
        QCOMPARE(after.st_gid, group);
        break;
    }
}

void TestStagedTarget::resultReachesTheDiskBeforeItsName()
{
    if (QProcess::execute(QStringLiteral("strace"), {"-o", "/dev/null", "true"}) != 0)
        QSKIP("strace cannot trace here");
    QTemporaryDir scratch;
    const QString target = QDir(scratch.path()).filePath(QStringLiteral("ring.wav"));
    const QString log = QDir(scratch.path()).filePath(QStringLiteral("trace"));
    QVERIFY(writeFile(target, Before));
    // A sanitizer build's leak check cannot run under a tracer.
    const ScopedVariable noLeakCheck("ASAN_OPTIONS", "detect_leaks=0");
    const Outcome outcome =
        run(QStringLiteral("strace"),
            QStringList{"-f", "-y", "-e", "trace=fsync,fdatasync,rename,renameat,renameat2", "-o",
                        log, m_helper, QString(), m_input, target, QStringLiteral("8000")});
    QCOMPARE(outcome.exitCode, 0);

    // The staged file's contents, then its new name, then the folder's entry.
    const QStringList calls = QString::fromLocal8Bit(contents(log)).split(QLatin1Char('\n'));
    const auto find = [&calls](const QString &pattern, qsizetype from) {
        const QRegularExpression call(pattern);
        for (qsizetype i = from; i < calls.size(); ++i)
            if (call.match(calls.at(i)).hasMatch())
                return i;
        return qsizetype(-1);
    };
    const qsizetype flushed =
        find(QStringLiteral("f(data)?sync\\(\\d+<[^>]*/sound\\.wav>\\) = 0"), 0);
    const qsizetype renamed =
        find(QStringLiteral("rename.*\\\"%1\\\".* = 0").arg(QRegularExpression::escape(target)), 0);
    QVERIFY2(flushed >= 0 && renamed > flushed, qPrintable(calls.join(QLatin1Char('\n'))));
    const qsizetype folder = find(QStringLiteral("f(data)?sync\\(\\d+<%1>\\) = 0")
                                      .arg(QRegularExpression::escape(scratch.path())),
                                  renamed);
    QVERIFY2(folder > renamed, qPrintable(calls.join(QLatin1Char('\n'))));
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
    QCOMPARE(stagingIn(folder.path()).size(), 1);
    ::kill(program.processId(), SIGKILL);
    QVERIFY(program.waitForFinished());
    QTRY_VERIFY_WITH_TIMEOUT(isGone(sox), 10000);
    QCOMPARE(contents(target), Before);

    // The killed run's staging folder goes with the next run into the folder;
    // a live run's, and a file of the user's that looks alike, stay.
    const QStringList abandoned = stagingIn(folder.path());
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
    QCOMPARE(stagingIn(folder.path()),
             (QStringList{QStringLiteral(".wavoria-AbCdEf"), QStringLiteral(".wavoria-notes")}));
}

QTEST_GUILESS_MAIN(TestStagedTarget)
#include "tst_StagedTarget.moc"
