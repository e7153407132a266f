// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversion/SoxCommand.h"

#include <QProcess>
#include <QTest>

// The command SoxCommand writes down for the console.
class TestSoxCommand : public QObject {
    Q_OBJECT

private slots:
    void shellCommandQuotes();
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

QTEST_APPLESS_MAIN(TestSoxCommand)
#include "tst_SoxCommand.moc"
