// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoreApplication>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTest>

// For a row that needs other rights than the runner has: root's to mount a
// drive, or a user's that root lacks. The current row of the current test
// function runs once more in a new process of the test program, started
// through a command that gives those rights (setpriv, unshare).
struct RowRun {
    bool passed = false;
    bool skipped = false;
    QString output;
};

inline RowRun rerunRow(const QStringList &through,
                       const QString &program = QCoreApplication::applicationFilePath())
{
    const QString row = QStringLiteral("%1:%2").arg(QLatin1String(QTest::currentTestFunction()),
                                                    QLatin1String(QTest::currentDataTag()));
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(through.first(), through.mid(1) + QStringList{program, row});
    RowRun run;
    if (!process.waitForFinished(120000))
        return run;
    run.output = QString::fromLocal8Bit(process.readAll());
    run.passed = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    run.skipped = run.output.contains(QLatin1String("SKIP   :"));
    return run;
}

// Runs the row through the command and ends it with the outcome there.
#define WAVORIA_RERUN_ROW(...)                                                                     \
    do {                                                                                           \
        const RowRun rerun = rerunRow(__VA_ARGS__);                                                \
        QVERIFY2(rerun.passed, qPrintable(rerun.output));                                          \
        if (rerun.skipped)                                                                         \
            QSKIP(qPrintable(rerun.output));                                                       \
        return;                                                                                    \
    } while (false)
