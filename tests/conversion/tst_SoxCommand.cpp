// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestFiles.h"
#include "conversion/SoxCommand.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// The command SoxCommand writes down for the console.
class TestSoxCommand : public QObject {
    Q_OBJECT

private slots:
    void shellCommandQuotes();
    void inputTypeFromTheName_data();
    void inputTypeFromTheName();
    void soxFoundWhereItIs();
};

void TestSoxCommand::shellCommandQuotes()
{
    // What the console shows must do the same when pasted into a shell.
    const QStringList arguments{QStringLiteral("plain"), QStringLiteral("it's $(x) `y` \"z\" ;&|*"),
                                QStringLiteral("two\nlines"), QString()};
    const QString command = SoxCommand::shellCommand(
        QStringLiteral("printf"), QStringList{QStringLiteral("%s\\0")} + arguments);
    QProcess shell;
    shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
    QVERIFY(shell.waitForFinished());
    QCOMPARE(QString::fromUtf8(shell.readAllStandardOutput()).split(QChar(0)).mid(0, 4), arguments);
}

void TestSoxCommand::inputTypeFromTheName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("start"); // the file's first bytes
    QTest::addColumn<QString>("type");     // what SoX is told; empty: nothing

    const QByteArray wave64("riff\x2e\x91\xcf\x11\xa5\xd6\x28\xdb\x04\xc1\x00\x00", 16);
    const QByteArray noise(32, '\x55');
    // SoX tells these by their contents before it looks at the name.
    const QByteArray aiff = "FORM" + QByteArray(4, '\0') + "AIFF";
    const QByteArray riff = "RIFF" + QByteArray(4, '\0') + "WAVE";
    QTest::newRow("Wave64, which SoX knows by its name alone")
        << "/music/ring.w64" << wave64 << "w64";
    QTest::newRow("an extension in capitals") << "/music/RING.W64" << wave64 << "w64";
    QTest::newRow("raw samples") << "/music/ring.s16" << noise << "s16";
    QTest::newRow("raw samples with WAVE where a RIFF header has it")
        << "/music/ring.s16" << QByteArray(8, '\x55') + "WAVE"
        << "s16";
    QTest::newRow("AIFF named .w64") << "/music/ring.w64" << aiff << QString();
    QTest::newRow("RIFF WAVE named .raw") << "/music/ring.raw" << riff << QString();
    QTest::newRow("FLAC named .raw")
        << "/music/ring.raw" << QByteArray("fLaC\0\0\0\x22", 8) << QString();
    QTest::newRow("Ogg named .raw")
        << "/music/ring.raw" << QByteArray("OggS\0\x02", 6) << QString();
    QTest::newRow("Maxis XA named .raw")
        << "/music/ring.raw" << QByteArray("XAJ\0\x40\x1f\0\0", 8) << QString();
    QTest::newRow("IRCAM, little-endian, named .raw")
        << "/music/ring.raw" << QByteArray("\x64\xa3\x01\0", 4) << QString();
    QTest::newRow("IRCAM, big-endian, named .raw")
        << "/music/ring.raw" << QByteArray("\0\x01\xa3\x64", 4) << QString();
    QTest::newRow("a .wav name") << "/music/ring.wav" << noise << QString();
    QTest::newRow("no type SoX knows") << "/music/ring.xyz" << noise << QString();
    // -t would make SoX record from the sound card.
    QTest::newRow("a device's name") << "/music/ring.alsa" << noise << QString();
    QTest::newRow("no extension, a dot in the folder")
        << "/music/ring.w64/ring" << wave64 << QString();
}

void TestSoxCommand::inputTypeFromTheName()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, start);
    QFETCH(QString, type);
    QCOMPARE(SoxCommand::inputType(name, start), type);
    // Where SoX on the machine tells the type by these bytes, whatever the
    // name, it is told none.
    QTemporaryDir scratch;
    const QString probe = QDir(scratch.path()).filePath(QStringLiteral("probe.xyz"));
    QVERIFY(writeFile(probe, start));
    QProcess sox;
    sox.start(installedSox(), {QStringLiteral("-V3"), probe, QStringLiteral("-n")});
    QVERIFY(sox.waitForFinished());
    if (sox.readAllStandardError().contains("detected file format type"))
        QCOMPARE(type, QString());
    // The command the console shows tells SoX so, before the input.
    const QStringList arguments =
        SoxCommand::arguments(QStringLiteral("/proc/self/fd/5"), QStringLiteral("/proc/self/fd/6"),
                              8000, false, SoxCommand::inputType(name, start));
    const QString typed = QStringLiteral(" -t %1 --no-glob /proc/self/fd/5 ").arg(type);
    QCOMPARE(SoxCommand::shellCommand(QStringLiteral("sox"), arguments).contains(typed),
             !type.isEmpty());
}

// The sox along PATH is looked for once, yet never one that has gone, nor
// one of another PATH, nor instead of the start directory's.
void TestSoxCommand::soxFoundWhereItIs()
{
    QTemporaryDir scratch;
    const QDir folder(scratch.path());
    for (const char *name : {"first", "second", "start"})
        QVERIFY(folder.mkdir(QLatin1String(name)));
    const QString first = folder.filePath(QStringLiteral("first"));
    const QString second = folder.filePath(QStringLiteral("second"));
    const QString start = folder.filePath(QStringLiteral("start"));
    for (const QString &place : {first, second})
        QVERIFY(placeSox(place, QStringLiteral("exit 0")));
    const ScopedVariable path("PATH", QFile::encodeName(first + QLatin1Char(':') + second));
    const QString firstSox = QDir(first).filePath(QStringLiteral("sox"));
    const QString secondSox = QDir(second).filePath(QStringLiteral("sox"));

    QCOMPARE(SoxCommand::findSox(start), firstSox);
    // A sox there that cannot be run is passed over.
    const QString startSox = QDir(start).filePath(QStringLiteral("sox"));
    QVERIFY(writeFile(startSox, "#!/bin/sh\n", QFile::ReadOwner | QFile::WriteOwner));
    QCOMPARE(SoxCommand::findSox(start), firstSox);
    QVERIFY(placeSox(start, QStringLiteral("exit 0")));
    QCOMPARE(SoxCommand::findSox(start), startSox);
    QCOMPARE(SoxCommand::findSox(QString()), firstSox);
    QVERIFY(QFile::remove(firstSox));
    QCOMPARE(SoxCommand::findSox(QString()), secondSox);
    {
        const ScopedVariable other("PATH", QFile::encodeName(first));
        QCOMPARE(SoxCommand::findSox(QString()), QString());
    }
    QCOMPARE(SoxCommand::findSox(QString()), secondSox);
}

QTEST_APPLESS_MAIN(TestSoxCommand)
#include "tst_SoxCommand.moc"
