// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestFiles.h"
#include "platform/Leftovers.h"
#include "platform/Platform.h"
#include "platform/PrivateFolder.h"
#include "platform/Recovery.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace Recovery = Platform::Recovery;

// Shared by all the sweep tests: a staging folder's name begins with Prefix, and Staged is the one
// file the sweep expects to find inside it.
const QString Prefix = QStringLiteral(".wavoria-");
const QString Staged = QStringLiteral("sound.wav");

// Uses lstat, which describes a symbolic link itself rather than what it leads to. Its return
// value is not checked, hence the zeroed result.
struct stat status(const QString &path)
{
    struct stat result {};
    ::lstat(QFile::encodeName(path).constData(), &result);
    return result;
}

bool hardLink(const QString &from, const QString &to)
{
    // A hard link can only be made within one file system, so both names have to lie in the same
    // temporary folder.
    return ::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

} // namespace

// Which file a path leads to, and the sweep that removes what killed runs left.
class TestPlatform : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void sameFile_data();
    void sameFile();
    void sweep_data();
    void sweep();
    void sweepsAFolderOncePerRun();

private:
    QTemporaryDir m_dir;
    // On another drive than m_dir, where the system has one in memory.
    QTemporaryDir m_other{QStringLiteral("/dev/shm/wavoria-XXXXXX")};
    // Set once by initTestCase. It stays false when the folder in /dev/shm could not be made or
    // has the same device number as m_dir, and sameFile then skips the rows that need a second
    // drive.
    bool m_otherDrive = false;
};

// Runs once before the other tests, and all rows of sameFile share what it makes. No row may
// change these files, and r2/voice.wav must never come into being, since several rows rely on its
// absence.
void TestPlatform::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QDir dir(m_dir.path());
    QVERIFY(writeFile(dir.filePath(QStringLiteral("voice.wav")), "RIFF"));
    // Holds the same four bytes as voice.wav, so the row "another file" fails if equal contents
    // alone are taken for the same file.
    QVERIFY(writeFile(dir.filePath(QStringLiteral("other.wav")), "RIFF"));
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("voice.wav")),
                        dir.filePath(QStringLiteral("symlink.wav"))));
    QVERIFY(hardLink(dir.filePath(QStringLiteral("voice.wav")),
                     dir.filePath(QStringLiteral("hardlink.wav"))));
    QVERIFY(dir.mkpath(QStringLiteral("sub")));
    // via/ring.wav read as text leads to voice.wav; the kernel joins the ..
    // to the real folder of the link, r2, where there is no such file.
    QVERIFY(dir.mkpath(QStringLiteral("r2/sub")));
    QVERIFY(QFile::link(QStringLiteral("r2/sub"), dir.filePath(QStringLiteral("via"))));
    QVERIFY(QFile::link(QStringLiteral("../voice.wav"),
                        dir.filePath(QStringLiteral("r2/sub/ring.wav"))));
    // Leads from sub to r2/voice.wav, which does not exist: the link can be made all the same, and
    // stands for an output yet to be written.
    QVERIFY(QFile::link(QStringLiteral("../r2/voice.wav"),
                        dir.filePath(QStringLiteral("sub/ahead.wav"))));

    // Files as a view of voice.wav through another device would show them,
    // and files that only look alike.
    m_otherDrive =
        m_other.isValid() && status(m_other.path()).st_dev != status(m_dir.path()).st_dev;
    // The files below serve only the rows about another drive, which are skipped in this case.
    if (!m_otherDrive)
        return;
    const QDir other(m_other.path());
    QVERIFY(writeFile(other.filePath(QStringLiteral("voice.wav")), "RIFF"));
    // RIFX is as long as RIFF, so with the times made equal below, only reading the bytes can tell
    // this file from voice.wav.
    QVERIFY(writeFile(other.filePath(QStringLiteral("bytes.wav")), "RIFX"));
    QVERIFY(writeFile(other.filePath(QStringLiteral("time.wav")), "RIFF"));
    const struct stat voice = status(dir.filePath(QStringLiteral("voice.wav")));
    // utimensat takes the access time first and the modification time second. The times are set
    // after the files are written, because writing would move them again.
    const struct timespec times[2] = {voice.st_atim, voice.st_mtim};
    for (const char *name : {"voice.wav", "bytes.wav"})
        QCOMPARE(::utimensat(AT_FDCWD,
                             QFile::encodeName(other.filePath(QLatin1String(name))).constData(),
                             times, 0),
                 0);
    struct timespec later[2] = {voice.st_atim, voice.st_mtim};
    // One second later than voice.wav, with length and bytes equal, so that the modification time
    // is the only difference the row tests.
    later[1].tv_sec += 1;
    QCOMPARE(::utimensat(AT_FDCWD,
                         QFile::encodeName(other.filePath(QStringLiteral("time.wav"))).constData(),
                         later, 0),
             0);
}

void TestPlatform::sameFile_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("same");
    QTest::addColumn<QString>("resolved"); // what second leads to; empty when it is itself

    const QDir dir(m_dir.path());
    const QString voice = dir.filePath(QStringLiteral("voice.wav"));
    QTest::newRow("the same text") << voice << voice << true << QString();
    QTest::newRow("a symbolic link to the input")
        << voice << dir.filePath(QStringLiteral("symlink.wav")) << true << voice;
    QTest::newRow("a hard link to the input")
        << voice << dir.filePath(QStringLiteral("hardlink.wav")) << true << QString();
    QTest::newRow("the input by a path with ..")
        << m_dir.path() + QStringLiteral("/sub/../voice.wav") << voice << true << QString();
    QTest::newRow("the input by a path with .")
        << m_dir.path() + QStringLiteral("/./voice.wav") << voice << true << QString();
    QTest::newRow("another file") << voice << dir.filePath(QStringLiteral("other.wav")) << false
                                  << QString();
    QTest::newRow("letter case differs on a case-sensitive file system")
        << voice << dir.filePath(QStringLiteral("VOICE.wav")) << false << QString();
    QTest::newRow("a new file") << voice << dir.filePath(QStringLiteral("new.wav")) << false
                                << QString();
    QTest::newRow("a link whose .. is joined to the real folder of the link")
        << voice << dir.filePath(QStringLiteral("via/ring.wav")) << false
        << dir.filePath(QStringLiteral("r2/voice.wav"));
    // Neither path has a file behind it, so there is no device or inode to compare; only the
    // resolved paths can show that both mean r2/voice.wav.
    QTest::newRow("a link and the path it leads to, before that file exists")
        << dir.filePath(QStringLiteral("r2/voice.wav"))
        << dir.filePath(QStringLiteral("via/ring.wav")) << true
        << dir.filePath(QStringLiteral("r2/voice.wav"));
    const QDir other(m_other.path());
    QTest::newRow("on another drive, of the same length, time and bytes")
        << voice << other.filePath(QStringLiteral("voice.wav")) << true << QString();
    QTest::newRow("on another drive, of the same length and time, other bytes")
        << voice << other.filePath(QStringLiteral("bytes.wav")) << false << QString();
    QTest::newRow("on another drive, of the same length and bytes, another time")
        << voice << other.filePath(QStringLiteral("time.wav")) << false << QString();
    QTest::newRow("a link to a file yet to be made")
        << voice << dir.filePath(QStringLiteral("sub/ahead.wav")) << false
        << dir.filePath(QStringLiteral("r2/voice.wav"));
}

void TestPlatform::sameFile()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(bool, same);
    QFETCH(QString, resolved);
    if (second.startsWith(m_other.path()) && !m_otherDrive)
        QSKIP("needs /dev/shm on a drive of its own");
    // Asked in both orders, since the answer must not depend on which path is the input. The
    // conversion gives QCOMPARE two values of the same type.
    QCOMPARE(bool(Platform::sameFile(first, second)), same);
    QCOMPARE(bool(Platform::sameFile(second, first)), same);
    if (!resolved.isEmpty())
        QCOMPARE(Platform::resolvedPath(second), resolved);
}

// The state of the staging folder before the sweep. Each value has one row in sweep_data, and
// sweep builds the folder to match.
enum class Left {
    AbandonedWithItsFile,
    Empty,
    StillHeld,
    NotYetLocked,
    HoldingTheInput,
    HoldingARewriteOfAFileNowGone,
    HoldingAFileOfTheUsers,
    OtherPermissions,
    OfAnotherUser,
    SymbolicLink
};
// Lets QVariant carry the enum, which the test table and QFETCH need.
Q_DECLARE_METATYPE(Left)

void TestPlatform::sweep_data()
{
    QTest::addColumn<Left>("left");
    QTest::addColumn<bool>("removed");

    QTest::newRow("a killed run's folder with its staged file")
        << Left::AbandonedWithItsFile << true;
    QTest::newRow("an empty folder, after a power cut just after success") << Left::Empty << true;
    QTest::newRow("the folder of a run still at work") << Left::StillHeld << false;
    QTest::newRow("a folder a killed run was making, not yet locked") << Left::NotYetLocked << true;
    QTest::newRow("a killed run's folder whose file is the input chosen now")
        << Left::HoldingTheInput << false;
    QTest::newRow("a folder that keeps the new contents of a file no longer there")
        << Left::HoldingARewriteOfAFileNowGone << false;
    QTest::newRow("a folder holding a file of the user's beside the staged one")
        << Left::HoldingAFileOfTheUsers << false;
    QTest::newRow("a folder of mode 0755") << Left::OtherPermissions << false;
    QTest::newRow("a folder of another user") << Left::OfAnotherUser << false;
    QTest::newRow("a symbolic link to an abandoned folder") << Left::SymbolicLink << false;
}

// Builds a single folder in the state the row names, sweeps its parent once, then checks that the
// folder is gone or that it still lists the same names.
void TestPlatform::sweep()
{
    QFETCH(Left, left);
    QFETCH(bool, removed);
    // Only root may give a folder to another user, so this is decided before anything is created.
    if (left == Left::OfAnotherUser && ::geteuid() != 0)
        QSKIP("making another user's folder needs root");

    QTemporaryDir scratch;
    const QDir parent(scratch.path());
    // Declared at function level so that in the StillHeld case it outlives the sweep and the
    // checks; inside the branch it would be destroyed before the sweep ran.
    PrivateFolder held;
    QString name = Prefix + QStringLiteral("AbCdEf");
    if (left == Left::StillHeld) {
        QVERIFY(held.create(scratch.path(), Prefix, Staged));
        name = QFileInfo(held.currentPath()).fileName();
    } else if (left == Left::SymbolicLink) {
        // The link gets the name a sweep looks for, while the real folder is made below as
        // "elsewhere", without the prefix. The checks then look at that folder, which a sweep
        // following the link would empty or remove.
        QVERIFY(QFile::link(QStringLiteral("elsewhere"), parent.filePath(name)));
        name = QStringLiteral("elsewhere");
    } else if (left == Left::NotYetLocked) {
        name = Prefix + QStringLiteral("new-AbCdEf");
    }
    const QDir folder(parent.filePath(name));
    if (left != Left::StillHeld) {
        QVERIFY(parent.mkdir(name));
        // Set explicitly because the mode mkdir gives depends on the umask, and a mode other than
        // 0700 is itself one of the cases.
        QCOMPARE(::chmod(QFile::encodeName(folder.path()).constData(),
                         left == Left::OtherPermissions ? 0755 : 0700),
                 0);
        if (left != Left::Empty)
            QVERIFY(writeFile(folder.filePath(Staged), "staged"));
    }
    if (left == Left::HoldingARewriteOfAFileNowGone) {
        // The staged file becomes the kept contents, with a record beside it naming gone.wav,
        // which is never created. The size of 6 is the length of "staged", and the path is in hex
        // so that no byte of it can break the record's lines.
        QVERIFY(QFile::rename(folder.filePath(Staged), folder.filePath(Recovery::ContentsName)));
        QVERIFY(writeFile(folder.filePath(Recovery::RecordName),
                          "wavoria rewrite 1\npath "
                              + QFile::encodeName(parent.filePath("gone.wav")).toHex()
                              + "\ndevice 1\ninode 1\nsize 6\n"));
    }
    Platform::Sweep sweep{Prefix, Staged};
    // The input is identified by the status of the staged file, so it has to be taken after that
    // file is written.
    if (left == Left::HoldingTheInput)
        sweep.input = Platform::fileStatus(folder.filePath(Staged));
    if (left == Left::HoldingAFileOfTheUsers)
        QVERIFY(writeFile(folder.filePath(QStringLiteral("keep.txt")), "mine"));
    if (left == Left::OfAnotherUser)
        QCOMPARE(::chown(QFile::encodeName(folder.path()).constData(), 65534, 65534), 0);
    // Taken after all preparation, hidden names included, so that a sweep that spares the folder
    // but deletes something in it fails too.
    const QStringList before =
        folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

    Platform::removeAbandoned(scratch.path(), sweep);

    QCOMPARE(QFileInfo::exists(folder.path()), !removed);
    if (!removed)
        QCOMPARE(folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
}

// A crowded folder is read once in a run of the program, and again only
// after a run left something there for the next.
void TestPlatform::sweepsAFolderOncePerRun()
{
    QTemporaryDir scratch;
    const QDir parent(scratch.path());
    // Makes the same folder name each time, and mkdir fails if it is still there, so the second
    // call also shows that the first sweep removed it. Mode 0700 matters, as the sweep spares a
    // folder of mode 0755.
    const auto leave = [&parent] {
        const QString name = Prefix + QStringLiteral("AbCdEf");
        return parent.mkdir(name)
               && ::chmod(QFile::encodeName(parent.filePath(name)).constData(), 0700) == 0;
    };
    const Platform::Sweep sweep{Prefix, Staged};
    QVERIFY(leave());
    Platform::removeAbandonedOnce(scratch.path(), sweep);
    QCOMPARE(stagingFoldersIn(scratch.path()), QStringList());
    QVERIFY(leave());
    // The parent was already swept in this run, so the new folder stays: one is still listed.
    // After sweepAgain the same call looks again and removes it.
    Platform::removeAbandonedOnce(scratch.path(), sweep);
    QCOMPARE(stagingFoldersIn(scratch.path()).size(), 1);
    Platform::sweepAgain(scratch.path());
    Platform::removeAbandonedOnce(scratch.path(), sweep);
    QCOMPARE(stagingFoldersIn(scratch.path()), QStringList());
}

// Runs with a QCoreApplication, so these tests need no display.
QTEST_GUILESS_MAIN(TestPlatform)
#include "tst_Platform.moc"
