// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ConsoleWindow.h"
#include "FormTestSupport.h"
#include "OutcomeLine.h"
#include "Unit1.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// The Convert button's tests: files and stand-ins for SoX they place, and the
// window they drive.

// Known contents, so that a test can tell a file was left alone.
inline const QByteArray InputBytes = "the input, as the user recorded it";
inline const QByteArray TargetBytes = "a ring tone converted earlier";

inline QString quoted(const QString &path)
{
    return QLatin1Char('\'') + path + QLatin1Char('\'');
}

// Shell commands that leave in the file a stand-in was told to write what a
// SoX that gives up half-way leaves.
inline const QString WriteHalfAFile = QStringLiteral("for last; do :; done\n"
                                                     "printf 'RIFF, cut short' > \"$last\"\n");

// The lines a stand-in appended to its log, one a run.
inline QStringList loggedRuns(const QString &log)
{
    return QString::fromUtf8(contents(log)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Half a second of sound SoX converts, in place of the file's bytes.
inline bool recordVoice(const QString &path)
{
    return QProcess::execute(installedSox(),
                             {"-V1", "-n", "-r", "22050", path, "synth", "0.5", "sine", "440"})
           == 0;
}

// SoX's run, held until the test makes the file go.
inline QString soxWaitingFor(const QString &go)
{
    return QStringLiteral("while [ ! -e %1 ]; do sleep 0.01; done\nexec \"$SOX\" \"$@\"")
        .arg(quoted(go));
}

// The sentence that says how the console's run ended.
inline QString outcomeOf(const ConsoleWindow *console)
{
    return console->findChild<OutcomeLine *>()->text();
}

// SoX's own progress line in the console, the label that is not the outcome.
inline const QLabel *progressLineOf(const ConsoleWindow &console)
{
    const QList<QLabel *> labels = console.findChildren<QLabel *>();
    for (const QLabel *label : labels)
        if (!qobject_cast<const OutcomeLine *>(label))
            return label;
    return nullptr;
}

// An input and an earlier target with known bytes, in folders of their own
// with spaces and umlauts in their names, as users name them.
struct Files {
    QString input;
    QString output;
    QString outputFolder;
};

inline bool placeFiles(const QString &start, Files &files)
{
    const QDir dir(start);
    files.outputFolder = dir.filePath(QStringLiteral("Meine Töne"));
    files.input = dir.filePath(QStringLiteral("Aufnahmen/Stimme 1.wav"));
    files.output = QDir(files.outputFolder).filePath(QStringLiteral("Klingelton.wav"));
    return dir.mkpath(QStringLiteral("Aufnahmen")) && dir.mkpath(files.outputFolder)
           && writeFile(files.input, InputBytes) && writeFile(files.output, TargetBytes);
}

// A sound to convert and a SoX that holds its run until the test makes go.
inline bool placeHeldRun(const QString &start, const QString &go, Files &files)
{
    return placeSox(start, soxWaitingFor(go)) && placeFiles(start, files)
           && recordVoice(files.input);
}

// The fixture: Convert pressed in the window, with another folder current.
class ConvertTest : public QObject {
protected:
    // Each test begins where the file dialogs would have left the program, in
    // a folder that is no start directory; an earlier test's Convert left its
    // start directory current, and it went with that test.
    bool leaveStartDirectory() { return QDir::setCurrent(m_notAStartDirectory.path()); }

    // The window shown, created in the start directory, with both files chosen.
    bool showWith(TForm1 &form, const QString &start, const Files &files)
    {
        if (!createIn(form, start))
            return false;
        form.Edit1->setText(files.input);
        form.Edit2->setText(files.output);
        return showWindow(form);
    }

    // After a run that failed or was stopped: both files and the window's fields
    // as they were, no staging file left, and the main window taking input again.
    void leftAsItWas(TForm1 &form, const Files &files)
    {
        QCOMPARE(contents(files.output), TargetBytes);
        QCOMPARE(contents(files.input), InputBytes);
        QVERIFY(stagingFoldersIn(files.outputFolder).isEmpty());
        QCOMPARE(form.Edit1->text(), files.input);
        QCOMPARE(form.Edit2->text(), files.output);
        QVERIFY(form.RadioButton2->isChecked());
        QTest::mouseClick(form.RadioButton1, Qt::LeftButton);
        QVERIFY(form.RadioButton1->isChecked());
        form.RadioButton2->setChecked(true);
    }

    // Presses Convert with another folder current, waits for the run to end, and
    // tells which folder is current afterwards.
    QString convert(TForm1 &form)
    {
        if (!QDir::setCurrent(m_notAStartDirectory.path()))
            return {};
        form.Button1Click();
        if (!QTest::qWaitFor([&form] { return !form.Converting(); }, 60000))
            return QStringLiteral("the run did not end");
        return QDir::currentPath();
    }

private:
    QTemporaryDir m_notAStartDirectory;
};
