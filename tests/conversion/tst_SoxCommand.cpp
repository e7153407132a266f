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
    QVERIFY(placeSox(start, QStringLiteral("exit 0")));
    QCOMPARE(SoxCommand::findSox(start), QDir(start).filePath(QStringLiteral("sox")));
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
