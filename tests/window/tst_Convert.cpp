// SPDX-License-Identifier: GPL-3.0-or-later
#include "ConsoleWindow.h"
#include "FormTestSupport.h"
#include "OutcomeLine.h"
#include "Unit1.h"

#include <QAccessible>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QtEndian>

#include <cerrno>
#include <csignal>

namespace {

// Known contents, so that a test can tell a file was left alone.
const QByteArray InputBytes = "the input, as the user recorded it";
const QByteArray TargetBytes = "a ring tone converted earlier";

QString quoted(const QString &path)
{
    return QLatin1Char('\'') + path + QLatin1Char('\'');
}

// Shell commands that leave in the file a stand-in was told to write what a
// SoX that gives up half-way leaves.
const QString WriteHalfAFile = QStringLiteral("for last; do :; done\n"
                                              "printf 'RIFF, cut short' > \"$last\"\n");

// The lines a stand-in appended to its log, one a run.
QStringList loggedRuns(const QString &log)
{
    return QString::fromUtf8(contents(log)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Half a second of sound SoX converts, in place of the file's bytes.
bool recordVoice(const QString &path)
{
    return QProcess::execute(installedSox(),
                             {"-V1", "-n", "-r", "22050", path, "synth", "0.5", "sine", "440"})
           == 0;
}

// SoX's run, held until the test makes the file go.
QString soxWaitingFor(const QString &go)
{
    return QStringLiteral("while [ ! -e %1 ]; do sleep 0.01; done\nexec \"$SOX\" \"$@\"")
        .arg(quoted(go));
}

// The sentence that says how the console's run ended.
QString outcomeOf(const ConsoleWindow *console)
{
    return console->findChild<OutcomeLine *>()->text();
}

// SoX's own progress line in the console, the label that is not the outcome.
const QLabel *progressLineOf(const ConsoleWindow &console)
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

bool placeFiles(const QString &start, Files &files)
{
    const QDir dir(start);
    files.outputFolder = dir.filePath(QStringLiteral("Meine Töne"));
    files.input = dir.filePath(QStringLiteral("Aufnahmen/Stimme 1.wav"));
    files.output = QDir(files.outputFolder).filePath(QStringLiteral("Klingelton.wav"));
    return dir.mkpath(QStringLiteral("Aufnahmen")) && dir.mkpath(files.outputFolder)
           && writeFile(files.input, InputBytes) && writeFile(files.output, TargetBytes);
}

// A sound to convert and a SoX that holds its run until the test makes go.
bool placeHeldRun(const QString &start, const QString &go, Files &files)
{
    return placeSox(start, soxWaitingFor(go)) && placeFiles(start, files)
           && recordVoice(files.input);
}

} // namespace

// The Convert button end to end: the guard, the SoX run it starts and the
// console that follows it.
class TestConvert : public QObject {
    Q_OBJECT

private slots:
    void init();
    void guardStopsConvert_data();
    void guardStopsConvert();
    void convertAgainAfterRefusalWritesNothing();
    void soxArguments_data();
    void soxArguments();
    void realConversion_data();
    void realConversion();
    void successIsNoticed_data();
    void successIsNoticed();
    void failedRun_data();
    void failedRun();
    void oneRunAtATime_data();
    void oneRunAtATime();
    void longRun_data();
    void longRun();
    void floodOfOutput_data();
    void floodOfOutput();
    void closedWhileReplacing();
    void consoleServesEveryRun();
    void commandWrapsWithinTheView();
    void lastLineStaysInView();
    void progressLineTakesItsHeight();
    void consoleUsesFixedFont();
    void endingTheProgramStopsSoX_data();
    void endingTheProgramStopsSoX();

private:
    bool showWith(TForm1 &form, const QString &start, const Files &files);
    void leftAsItWas(TForm1 &form, const Files &files);
    QString convert(TForm1 &form);

    QTemporaryDir m_elsewhere;
};

// The window shown, created in the start directory, with both files chosen.
bool TestConvert::showWith(TForm1 &form, const QString &start, const Files &files)
{
    if (!createIn(form, start))
        return false;
    form.Edit1->setText(files.input);
    form.Edit2->setText(files.output);
    return showWindow(form);
}

// After a run that failed or was stopped: both files and the window's fields
// as they were, no staging file left, and the main window taking input again.
void TestConvert::leftAsItWas(TForm1 &form, const Files &files)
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
QString TestConvert::convert(TForm1 &form)
{
    if (!QDir::setCurrent(m_elsewhere.path()))
        return {};
    form.Button1Click();
    if (!QTest::qWaitFor([&form] { return !form.Converting(); }, 60000))
        return QStringLiteral("the run did not end");
    return QDir::currentPath();
}

void TestConvert::init()
{
    // Each test begins where the file dialogs would have left the program, in
    // a folder that is no start directory; an earlier test's Convert left its
    // start directory current, and it went with that test.
    QVERIFY(QDir::setCurrent(m_elsewhere.path()));
}

void TestConvert::guardStopsConvert_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("output");
    QTest::newRow("both fields empty") << QString() << QString();
    const QString voice = QStringLiteral("voice.wav");
    QTest::newRow("the same path in both") << voice << voice;
    QTest::newRow("a symbolic link to the input") << voice << QStringLiteral("link.wav");
}

void TestConvert::guardStopsConvert()
{
    QFETCH(QString, input);
    QFETCH(QString, output);
    QTemporaryDir start;
    const QDir dir(start.path());
    const QString log = dir.filePath(QStringLiteral("runs.log"));
    QVERIFY(placeSox(start.path(), QStringLiteral("echo run >> ") + quoted(log)));
    QVERIFY(writeFile(dir.filePath(QStringLiteral("voice.wav")), InputBytes));
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("voice.wav")),
                        dir.filePath(QStringLiteral("link.wav"))));
    const QString inputPath = input.isEmpty() ? input : dir.filePath(input);
    const QString outputPath = output.isEmpty() ? output : dir.filePath(output);

    TForm1 form;
    QVERIFY(createIn(form, start.path()));
    form.Edit1->setText(inputPath);
    form.Edit2->setText(outputPath);
    const auto box = confirmNextBox();
    QCOMPARE(convert(form), start.path());

    QVERIFY(box->shown);
    QCOMPARE(box->text, SameFileWarning);
    QCOMPARE(form.Edit1->text(), inputPath);
    QVERIFY(form.Edit2->text().isEmpty());
    QVERIFY(loggedRuns(log).isEmpty());
    QVERIFY(form.findChildren<ConsoleWindow *>().isEmpty());
    QCOMPARE(contents(dir.filePath(QStringLiteral("voice.wav"))), InputBytes);
}

void TestConvert::convertAgainAfterRefusalWritesNothing()
{
    QTemporaryDir start;
    const QString log = QDir(start.path()).filePath(QStringLiteral("runs.log"));
    QVERIFY(placeSox(start.path(), QStringLiteral("echo run >> ") + quoted(log)));
    Files files;
    QVERIFY(placeFiles(start.path(), files));

    TForm1 form;
    QVERIFY(createIn(form, start.path()));
    form.Edit1->setText(files.input);
    form.Edit2->setText(files.input);
    {
        const auto box = confirmNextBox();
        QCOMPARE(convert(form), start.path());
        QVERIFY(box->shown);
    }
    QVERIFY(form.Edit2->text().isEmpty());

    const auto box = confirmNextBox();
    QCOMPARE(convert(form), start.path());
    QVERIFY(!box->shown);
    QVERIFY(loggedRuns(log).isEmpty());
    ConsoleWindow *console = form.Console();
    QVERIFY(console);
    QTRY_VERIFY(console->isVisible());
    const QString said = outcomeOf(console);
    QVERIFY2(said.contains(QStringLiteral("no output file"), Qt::CaseInsensitive)
                 && said.contains(QStringLiteral("chosen")),
             qPrintable(said));
    QCOMPARE(contents(files.input), InputBytes);
}

void TestConvert::soxArguments_data()
{
    QTest::addColumn<bool>("choose8kHz");
    QTest::addColumn<QString>("rate");
    QTest::newRow("8 kHz checked") << true << "8000";
    QTest::newRow("16 kHz preselected") << false << "16000";
}

void TestConvert::soxArguments()
{
    QFETCH(bool, choose8kHz);
    QFETCH(QString, rate);
    QTemporaryDir start;
    QTemporaryDir onPath;
    const QDir dir(start.path());
    const QString arguments = dir.filePath(QStringLiteral("arguments"));
    const QString options = dir.filePath(QStringLiteral("options"));
    const QString pathRan = dir.filePath(QStringLiteral("path-sox-ran"));
    const QString stagedAt = dir.filePath(QStringLiteral("staged-at"));
    const QString readFrom = dir.filePath(QStringLiteral("read-from"));
    QVERIFY(placeSox(start.path(), QStringLiteral("printf '%s\\0' \"$@\" > %1\n"
                                                  "printf '%s' \"${SOX_OPTS-unset}\" > %2\n"
                                                  "for last; do :; done; readlink \"$last\" > %3\n"
                                                  "readlink \"$4\" > %4")
                                       .arg(quoted(arguments), quoted(options), quoted(stagedAt),
                                            quoted(readFrom))));
    QVERIFY(placeSox(onPath.path(), QStringLiteral(": > ") + quoted(pathRan)));
    Files files;
    QVERIFY(placeFiles(start.path(), files));
    const ScopedVariable path("PATH", QFile::encodeName(onPath.path()) + ':' + qgetenv("PATH"));
    const ScopedVariable soxOptions("SOX_OPTS", "--norm -G");

    TForm1 form;
    QVERIFY(createIn(form, start.path()));
    form.Edit1->setText(files.input);
    form.Edit2->setText(files.output);
    if (choose8kHz)
        form.RadioButton1->setChecked(true);
    QCOMPARE(convert(form), start.path());

    QStringList received;
    for (const QByteArray &argument : contents(arguments).split('\0'))
        received << QFile::decodeName(argument);
    QCOMPARE(received.takeLast(), QString());
    QCOMPARE(received.size(), 14);
    // SoX writes through a file it inherits, made in a private folder beside
    // the target.
    QVERIFY2(QRegularExpression(QStringLiteral("^/proc/self/fd/[0-9]+$"))
                 .match(received.last())
                 .hasMatch(),
             qPrintable(received.last()));
    const QFileInfo stagingFolder(
        QFileInfo(QFile::decodeName(contents(stagedAt).trimmed())).absolutePath());
    QCOMPARE(stagingFolder.absolutePath(), files.outputFolder);
    QVERIFY2(stagingFolder.fileName().startsWith(QStringLiteral(".wavoria-")),
             qPrintable(stagingFolder.filePath()));
    // It reads the input it inherits, open since it was checked.
    QCOMPARE(QFile::decodeName(contents(readFrom).trimmed()), files.input);
    QCOMPARE(received, (QStringList{"-V", "-S", "--no-glob", received.at(3), "-r", rate, "-c", "1",
                                    "-e", "ima-adpcm", "-t", "wav", "--no-glob", received.last()}));
    QCOMPARE(contents(options), QByteArray("unset"));
    QVERIFY(!QFile::exists(pathRan));

    auto *console = form.Console();
    QVERIFY(console);
    QVERIFY(console->text().startsWith(QStringLiteral("$ ")));
    QVERIFY(console->text()
                .section(QLatin1Char('\n'), 0, 0)
                .contains(dir.filePath(QStringLiteral("sox"))));
    QCOMPARE(form.Edit1->text(), files.input);
    QCOMPARE(form.Edit2->text(), files.output);
    QCOMPARE(form.RadioButton1->isChecked(), choose8kHz);
    QCOMPARE(form.RadioButton2->isChecked(), !choose8kHz);
}

void TestConvert::realConversion_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("output");
    QTest::addColumn<bool>("choose8kHz");
    QTest::addColumn<int>("rate");
    QTest::addColumn<QString>("sound");
    // Empty: the console closes by itself; else what its last line warns of.
    QTest::addColumn<QString>("warned");
    QTest::newRow("16 kHz, plain names")
        << QStringLiteral("in.wav") << QStringLiteral("out/ring.wav") << false << 16000
        << QStringLiteral("sine 440") << QString();
    QTest::newRow("8 kHz, names with spaces, umlauts and wildcards")
        << QStringLiteral("Stimme [1] *.wav") << QStringLiteral("Meine Töne/Klingel?ton.wav")
        << true << 8000 << QStringLiteral("sine 440") << QString();
    QTest::newRow("a sound too loud to convert unclipped")
        << QStringLiteral("loud.wav") << QStringLiteral("ring.wav") << false << 16000
        << QStringLiteral("square 440 gain 0") << QStringLiteral("distorted");
}

void TestConvert::realConversion()
{
    QFETCH(QString, input);
    QFETCH(QString, output);
    QFETCH(bool, choose8kHz);
    QFETCH(int, rate);
    QFETCH(QString, sound);
    QFETCH(QString, warned);
    QTemporaryDir start;
    const QDir dir(start.path());
    const QString inputPath = dir.filePath(input);
    const QString outputPath = dir.filePath(output);
    const QString made = dir.filePath(QStringLiteral("made.wav"));
    QCOMPARE(QProcess::execute(installedSox(), QStringList{"-V1", "-n", "-r", "44100", "-c", "2",
                                                           "-b", "16", made, "synth", "2"}
                                                   + sound.split(QLatin1Char(' '))),
             0);
    QVERIFY(QFile::rename(made, inputPath));
    const QByteArray inputBytes = contents(inputPath);
    QVERIFY(dir.mkpath(QFileInfo(outputPath).path()));

    TForm1 form;
    QVERIFY(createIn(form, start.path()));
    form.Edit1->setText(inputPath);
    form.Edit2->setText(outputPath);
    if (choose8kHz)
        form.RadioButton1->setChecked(true);
    QCOMPARE(convert(form), start.path());

    QCOMPARE(phoneHeaderProblem(contents(outputPath), rate), QString());
    QCOMPARE(contents(inputPath), inputBytes);
    QVERIFY(stagingFoldersIn(QFileInfo(outputPath).path()).isEmpty());
    QVERIFY(form.Console());
    if (warned.isEmpty()) {
        QTRY_VERIFY(!form.Console()->isVisible());
        return;
    }
    // Converted, but what SoX warned of stays in view, however short the run.
    QTRY_VERIFY(form.Console()->isVisible());
    QVERIFY2(outcomeOf(form.Console()).startsWith(QStringLiteral("Converted, but")),
             qPrintable(outcomeOf(form.Console())));
    QVERIFY2(outcomeOf(form.Console()).contains(warned), qPrintable(outcomeOf(form.Console())));
}

void TestConvert::successIsNoticed_data()
{
    QTest::addColumn<bool>("consoleShownWhileRunning");
    QTest::addColumn<bool>("keyPressed"); // in the main window, while it shows
    QTest::newRow("a short run") << false << false;
    QTest::newRow("a short run, then a key") << false << true;
    QTest::newRow("a run long enough to show the console") << true << false;
}

// However short the run, a success shows, and goes by itself or at the next
// key; the keyboard is where it was, or on the outcome in the console that
// had it.
void TestConvert::successIsNoticed()
{
    QFETCH(bool, consoleShownWhileRunning);
    QFETCH(bool, keyPressed);
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        QSKIP("The offscreen platform activates every window it shows; run on X11.");
    QTemporaryDir start;
    const QString go = QDir(start.path()).filePath(QStringLiteral("go"));
    Files files;
    QVERIFY(placeHeldRun(start.path(), go, files));

    TForm1 form;
    QVERIFY(showWith(form, start.path(), files));
    form.activateWindow();
    form.Button1->setFocus();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QTest::keyClick(form.Button1, Qt::Key_Space);
    QVERIFY(form.Converting());
    QTRY_VERIFY(form.Console());
    const QPointer<ConsoleWindow> console = form.Console();
    if (consoleShownWhileRunning)
        QTRY_VERIFY(console->isActiveWindow());
    QVERIFY(writeFile(go, {}));
    QTRY_VERIFY_WITH_TIMEOUT(!form.Converting(), 30000);

    QCOMPARE(phoneHeaderProblem(contents(files.output), 16000), QString());
    QVERIFY(console);
    QTRY_VERIFY(console->isVisible());
    const auto *outcome = console->findChild<OutcomeLine *>();
    QVERIFY(outcome);
    QTRY_VERIFY(outcome->isVisible());
    // The line names the file made, its rate and its length.
    const QString made =
        QStringLiteral("Converted: %1, 16 kHz, ").arg(QFileInfo(files.output).fileName());
    QVERIFY2(outcome->text().startsWith(made) && outcome->text().endsWith(QLatin1String(" s")),
             qPrintable(outcome->text()));
    if (consoleShownWhileRunning) {
        QVERIFY(outcome->hasFocus());
    } else {
        QCOMPARE(QApplication::activeWindow(), &form);
        QVERIFY(form.Button1->hasFocus());
    }
    if (keyPressed) {
        // The key goes on to do what it does there, and the notice goes.
        QTest::keyClick(form.Button1, Qt::Key_Tab);
        QVERIFY(!console->isVisible());
        QVERIFY(form.RadioButton2->hasFocus());
        return;
    }
    QTRY_VERIFY(!console->isVisible());
    QTRY_COMPARE(QApplication::activeWindow(), &form);
    QVERIFY(form.Button1->hasFocus());
}

void TestConvert::failedRun_data()
{
    QTest::addColumn<QString>("commands");
    QTest::addColumn<QString>("said");
    QTest::newRow("SoX exits with status 3")
        << QStringLiteral("exit 3") << QStringLiteral("exit status 3");
    QTest::newRow("SoX crashes") << QStringLiteral("kill -SEGV $$") << QStringLiteral("crashed");
    QTest::newRow("SoX exits 0 without writing a WAV file")
        << QStringLiteral("exit 0") << QStringLiteral("no WAV file");
}

void TestConvert::failedRun()
{
    QFETCH(QString, commands);
    QFETCH(QString, said);
    QTemporaryDir start;
    QVERIFY(placeSox(start.path(),
                     WriteHalfAFile + QStringLiteral("echo 'sox FAIL: told by the stand-in' >&2\n")
                         + commands));
    Files files;
    QVERIFY(placeFiles(start.path(), files));

    TForm1 form;
    QVERIFY(showWith(form, start.path(), files));
    QCOMPARE(convert(form), start.path());

    auto *console = form.Console();
    QVERIFY(console);
    QTRY_VERIFY(console->isVisible());
    QVERIFY(console->text().contains(QStringLiteral("sox FAIL: told by the stand-in")));
    QVERIFY2(outcomeOf(console).contains(said), qPrintable(outcomeOf(console)));
    // The outcome is said once, on its own line, and nothing runs any more.
    QVERIFY(!console->text().contains(outcomeOf(console)));
    QVERIFY(!console->findChild<QProgressBar *>()->isVisible());
    leftAsItWas(form, files);
}

void TestConvert::oneRunAtATime_data()
{
    QTest::addColumn<QString>("ask"); // how a second run is asked for while SoX runs
    QTest::newRow("the Convert button's press action") << "press Button1";
    QTest::newRow("the Input field's press action") << "press Edit1";
    QTest::newRow("the Output field's press action") << "press Edit2";
    QTest::newRow("the info label's press action") << "press Label4";
    QTest::newRow("a click on Convert") << "click";
    QTest::newRow("Space on Convert") << "space";
    QTest::newRow("Ctrl+O, Ctrl+S and F1") << "keys";
    QTest::newRow("the handler itself") << "handler";
}

void TestConvert::oneRunAtATime()
{
    QFETCH(QString, ask);
    QTemporaryDir start;
    const QDir dir(start.path());
    const QString log = dir.filePath(QStringLiteral("runs.log"));
    const QString go = dir.filePath(QStringLiteral("go"));
    // SoX goes on only once the test has tried to start a second run.
    QVERIFY(placeSox(start.path(), QStringLiteral("echo $$ >> %1\n"
                                                  "while [ ! -e %2 ]; do sleep 0.01; done\n"
                                                  "exec \"$SOX\" \"$@\"")
                                       .arg(quoted(log), quoted(go))));
    const QString input = dir.filePath(QStringLiteral("voice.wav"));
    QCOMPARE(QProcess::execute(installedSox(),
                               {"-V1", "-n", "-r", "22050", input, "synth", "0.5", "sine", "440"}),
             0);
    const QString target = dir.filePath(QStringLiteral("ring.wav"));

    TForm1 form;
    QVERIFY(createIn(form, start.path()));
    QVERIFY(showWindow(form));
    form.Edit1->setText(input);
    form.Edit2->setText(target);
    form.Button1->setFocus();
    form.Button1->click();
    QTRY_COMPARE(loggedRuns(log).size(), 1);
    QVERIFY(form.Converting());
    QTRY_VERIFY(form.Console());
    const QPointer<ConsoleWindow> console = form.Console();

    const auto dialog = closeNextDialog();
    if (ask.startsWith(QLatin1String("press "))) {
        auto *control = form.findChild<QWidget *>(ask.mid(6));
        QVERIFY(control);
        QAccessibleInterface *interface = QAccessible::queryAccessibleInterface(control);
        QVERIFY(interface);
        QAccessibleActionInterface *actions = interface->actionInterface();
        QVERIFY(actions);
        actions->doAction(QAccessibleActionInterface::pressAction());
    } else if (ask == QLatin1String("click")) {
        QTest::mouseClick(form.Button1, Qt::LeftButton);
    } else if (ask == QLatin1String("space")) {
        QTest::keyClick(form.Button1, Qt::Key_Space);
    } else if (ask == QLatin1String("keys")) {
        QTest::keyClick(&form, Qt::Key_O, Qt::ControlModifier);
        QTest::keyClick(&form, Qt::Key_S, Qt::ControlModifier);
        QTest::keyClick(&form, Qt::Key_F1);
    } else {
        form.Button1Click();
    }
    // Whatever was asked is refused at once or by the time the event loop runs.
    QCoreApplication::processEvents();
    QCOMPARE(*dialog.opened, QString());
    QVERIFY(writeFile(go, {}));
    QTRY_VERIFY_WITH_TIMEOUT(!form.Converting(), 30000);

    QCOMPARE(loggedRuns(log).size(), 1);
    QCOMPARE(form.Console(), console.data());
    QCOMPARE(phoneHeaderProblem(contents(target), 16000), QString());
    QCOMPARE(form.Edit1->text(), input);
    QCOMPARE(form.Edit2->text(), target);
    // Live again, the focus where it was, which the window gives the
    // keyboard once it is active again.
    QVERIFY(form.isEnabled());
    QCOMPARE(form.focusWidget(), form.Button1);
}

void TestConvert::longRun_data()
{
    QTest::addColumn<QString>("stop"); // how the run is stopped
    QTest::newRow("the Stop button") << "button";
    QTest::newRow("Escape") << "escape";
    QTest::newRow("Return on the focused button") << "return";
    QTest::newRow("keypad Enter on the focused button") << "enter";
    QTest::newRow("closing the console") << "close";
}

void TestConvert::longRun()
{
    QFETCH(QString, stop);
    const bool closeWindow = stop == QLatin1String("close");
    QTemporaryDir start;
    const QString log = QDir(start.path()).filePath(QStringLiteral("runs.log"));
    // The shell's process id stays the one of sleep, which replaces it.
    QVERIFY(
        placeSox(start.path(),
                 WriteHalfAFile + QStringLiteral("echo $$ >> %1\nexec sleep 30").arg(quoted(log))));
    Files files;
    QVERIFY(placeFiles(start.path(), files));

    TForm1 form;
    QVERIFY(showWith(form, start.path(), files));
    // Stops the run, or closes the console once it has ended, as the row says.
    const auto press = [&stop](ConsoleWindow *console) {
        auto *button = console->findChild<QPushButton *>();
        if (stop == QLatin1String("escape")) {
            QWidget *focus = console->focusWidget();
            QTest::keyClick(focus ? focus : console, Qt::Key_Escape);
        } else if (stop == QLatin1String("button")) {
            QTest::mouseClick(button, Qt::LeftButton);
        } else {
            button->setFocus();
            const bool enter = stop == QLatin1String("enter");
            QTest::keyClick(button, enter ? Qt::Key_Enter : Qt::Key_Return,
                            enter ? Qt::KeypadModifier : Qt::NoModifier);
        }
    };

    int ticks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [&ticks] { ++ticks; });
    ticker.start(10);

    // Once the console shows: clicks on the main window, then stops the run
    // one way or the other.
    QPointer<ConsoleWindow> console;
    bool shownWhileRunning = false;
    bool openWhileStopping = false;
    QTimer driver;
    connect(&driver, &QTimer::timeout, this, [&] {
        console = form.Console();
        // Shown, and with the keyboard: the main window takes none meanwhile.
        if (!console || !console->isActiveWindow())
            return;
        driver.stop();
        shownWhileRunning = true;
        QTest::mouseClick(form.Button1, Qt::LeftButton);
        QTest::mouseClick(form.RadioButton1, Qt::LeftButton);
        if (closeWindow)
            console->close();
        else
            press(console);
        openWhileStopping = console && console->isVisible();
    });
    driver.start(20);
    // Ends a run the window fails to stop, rather than waiting for sleep.
    QTimer deadline;
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, this, [&log] {
        for (const QString &pid : loggedRuns(log))
            ::kill(pid.toInt(), SIGKILL);
    });
    deadline.start(10000);

    QCOMPARE(convert(form), start.path());
    ticker.stop();
    driver.stop();
    deadline.stop();

    QVERIFY(shownWhileRunning);
    QVERIFY(openWhileStopping);
    // The event loop ran all along: the console shows only after 400 ms.
    QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks)));
    const QStringList runs = loggedRuns(log);
    QCOMPARE(runs.size(), 1);
    // SoX itself has gone, not only the wait for it.
    const bool gone = ::kill(runs.first().toInt(), 0) == -1 && errno == ESRCH;
    QVERIFY(gone);
    leftAsItWas(form, files);
    if (QTest::currentTestFailed())
        return;

    QVERIFY(console);
    if (closeWindow) {
        QTRY_VERIFY(!console->isVisible());
        return;
    }
    QTRY_VERIFY(console->isVisible());
    QVERIFY2(outcomeOf(console).contains(QStringLiteral("stopped")),
             qPrintable(outcomeOf(console)));
    // Read first: the outcome has the focus, the button is only then renamed.
    QTRY_VERIFY(console->findChild<OutcomeLine *>()->hasFocus());
    QCOMPARE(console->findChild<QPushButton *>()->text(), QStringLiteral("Close"));
    // The same key or button now closes the window.
    press(console);
    QTRY_VERIFY(!console->isVisible());
}

void TestConvert::floodOfOutput_data()
{
    QTest::addColumn<bool>("whileShown"); // the second half comes once the console shows
    QTest::newRow("printed before the console shows") << false;
    QTest::newRow("printed while the console shows") << true;
}

// A SoX that prints 100,000 lines: the console keeps the command, the first
// lines, every warning and the last lines, says how many it left out, and
// shows just that.
void TestConvert::floodOfOutput()
{
    QFETCH(bool, whileShown);
    constexpr int Printed = 100000;
    const QString warning = QStringLiteral("sox WARN wav: Premature EOF on .wav input file");
    QTemporaryDir start;
    const QDir dir(start.path());
    const QString go = dir.filePath(QStringLiteral("go"));
    QVERIFY(placeSox(
        start.path(),
        QStringLiteral("\"$SOX\" \"$@\" > /dev/null 2>&1 || exit\n"
                       "seq -f 'line %g' 1 %1\n"
                       "echo '%2'\n"
                       "%3"
                       "seq -f 'line %g' %4 %5\n")
            .arg(Printed / 2)
            .arg(warning)
            .arg(whileShown
                     ? QStringLiteral("while [ ! -e %1 ]; do sleep 0.01; done\n").arg(quoted(go))
                     : QString())
            .arg(Printed / 2 + 1)
            .arg(Printed)));
    const QString input = dir.filePath(QStringLiteral("voice.wav"));
    QCOMPARE(QProcess::execute(installedSox(),
                               {"-V1", "-n", "-r", "22050", input, "synth", "0.5", "sine", "440"}),
             0);
    TForm1 form;
    QVERIFY(showWith(form, start.path(), {input, dir.filePath(QStringLiteral("ring.wav")), {}}));
    QTimer goWhenShown;
    connect(&goWhenShown, &QTimer::timeout, this, [&] {
        if (form.Console() && form.Console()->isVisible() && writeFile(go, {}))
            goWhenShown.stop();
    });
    goWhenShown.start(10);
    QCOMPARE(convert(form), start.path());

    // The input ends early, as the stand-in said: the console stays open.
    const ConsoleWindow *console = form.Console();
    QVERIFY(console);
    QTRY_VERIFY(console->isVisible());
    const QStringList lines = console->text().split(QLatin1Char('\n'));
    QVERIFY(lines.at(0).startsWith(QStringLiteral("$ ")));
    QVERIFY(lines.at(1).startsWith(QStringLiteral("Once it checks out")));
    QCOMPARE(lines.at(2), QStringLiteral("line 1"));
    QCOMPARE(lines.count(warning), 1);
    QVERIFY2(outcomeOf(console).startsWith(QStringLiteral("Converted, but")),
             qPrintable(outcomeOf(console)));
    // Of the printed lines, a run from the first and one up to the last.
    int shown = 0;
    int leftOut = -1;
    static const QRegularExpression leftOutLine(
        QStringLiteral("^\\[(\\d+) lines of SoX's output left out\\]$"));
    for (int i = 2, next = 1; i < lines.size(); ++i) {
        if (const QRegularExpressionMatch match = leftOutLine.match(lines.at(i));
            match.hasMatch()) {
            QCOMPARE(leftOut, -1);
            leftOut = match.captured(1).toInt();
            next = -1;
        } else if (lines.at(i) != warning) {
            const int number = lines.at(i).mid(5).toInt();
            QVERIFY2(next < 0 || number == next, qPrintable(lines.at(i)));
            next = number + 1;
            ++shown;
        }
    }
    QCOMPARE(lines.last(), QStringLiteral("line %1").arg(Printed));
    QVERIFY2(leftOut > 0 && shown + leftOut == Printed,
             qPrintable(QStringLiteral("%1 shown, %2 left out").arg(shown).arg(leftOut)));
    QVERIFY2(shown >= 2000 && lines.size() < 5000, qPrintable(QString::number(lines.size())));
    // The window holds what was kept, and nothing more, and copies as SoX
    // printed it.
    auto *text = console->findChild<QPlainTextEdit *>();
    QVERIFY(text);
    const auto copied = [text] {
        text->selectAll();
        text->copy();
        return QGuiApplication::clipboard()->text();
    };
    QTRY_COMPARE(copied(), console->text());
    QCOMPARE(text->document()->blockCount(), lines.size());
}

// Once SoX has ended there is nothing left to stop: closing the console then
// waits for the result to be checked and put in place, and a failure there
// is shown all the same.
void TestConvert::closedWhileReplacing()
{
    QTemporaryDir start;
    const QString go = QDir(start.path()).filePath(QStringLiteral("go"));
    Files files;
    QVERIFY(placeHeldRun(start.path(), go, files));

    TForm1 form;
    QVERIFY(showWith(form, start.path(), files));
    form.Button1Click();
    auto *conversion = form.findChild<SoxConversion *>();
    QVERIFY(conversion);
    QTRY_VERIFY(form.Console());
    const QPointer<ConsoleWindow> console = form.Console();
    // As SoX ends, the target turns into a folder, which no file can be
    // renamed over, and the console is closed while its run is put in place.
    connect(conversion, &SoxConversion::soxEnded, this, [&files, &console] {
        QVERIFY(QFile::remove(files.output));
        QVERIFY(QDir().mkpath(QDir(files.output).filePath(QStringLiteral("inside"))));
        QTimer::singleShot(0, console, &QWidget::close);
    });
    QTRY_VERIFY(console->isVisible());
    QVERIFY(writeFile(go, {}));
    QTRY_VERIFY_WITH_TIMEOUT(!form.Converting(), 30000);

    QVERIFY(console);
    QTRY_VERIFY(console->isVisible());
    QVERIFY2(outcomeOf(console).contains(QStringLiteral("could not be named")),
             qPrintable(outcomeOf(console)));
    QVERIFY(console->findChild<OutcomeLine *>()->hasFocus());
    QVERIFY(QFileInfo(files.output).isDir());
    QVERIFY(stagingFoldersIn(files.outputFolder).isEmpty());
    QVERIFY(form.isEnabled());
}

// The console is made only once SoX has started, and then serves every run,
// showing that run alone.
void TestConvert::consoleServesEveryRun()
{
    QTemporaryDir start;
    const QString count = QDir(start.path()).filePath(QStringLiteral("count"));
    QVERIFY(placeSox(start.path(), QStringLiteral("n=$(($(cat %1 2>/dev/null || echo 0) + 1))\n"
                                                  "echo $n > %1\n"
                                                  "echo \"sox FAIL: run $n\" >&2\n"
                                                  "exit 3")
                                       .arg(quoted(count))));
    Files files;
    QVERIFY(placeFiles(start.path(), files));
    TForm1 form;
    QVERIFY(showWith(form, start.path(), files));

    form.Button1Click();
    QVERIFY(form.Converting());
    QVERIFY(!form.Console());
    QTRY_VERIFY_WITH_TIMEOUT(!form.Converting(), 30000);
    const QPointer<ConsoleWindow> console = form.Console();
    QVERIFY(console);
    QTRY_VERIFY(console->isVisible());
    QVERIFY(console->text().contains(QStringLiteral("sox FAIL: run 1")));

    QCOMPARE(convert(form), start.path());
    QCOMPARE(form.Console(), console.data());
    QTRY_VERIFY(console->isVisible());
    const QStringList lines = console->text().split(QLatin1Char('\n'));
    QVERIFY(lines.contains(QStringLiteral("sox FAIL: run 2")));
    QVERIFY(!lines.contains(QStringLiteral("sox FAIL: run 1")));
    QCOMPARE(lines.filter(QRegularExpression(QStringLiteral("^\\$ "))).size(), 1);
    QVERIFY2(outcomeOf(console).contains(QStringLiteral("exit status 3")),
             qPrintable(outcomeOf(console)));
    QTRY_VERIFY(console->findChild<OutcomeLine *>()->hasFocus());
    QCOMPARE(console->findChild<QPushButton *>()->text(), QStringLiteral("Close"));
}

// However narrow the console, the command is one paragraph, shown whole as
// SoX was given it, no line of it wider than the view: a path longer than a
// line wraps by the layout, with nothing hidden in the text to make it.
void TestConvert::commandWrapsWithinTheView()
{
    const QString command = QStringLiteral(
        "/usr/bin/sox -V -S --no-glob '/home/someone/Meine Töne/Stimme-1.wav' -r 16000 -c 1 "
        "-e ima-adpcm -t wav --no-glob /proc/self/fd/5");
    TForm1 form;
    ConsoleWindow console(&form);
    console.begin(command, QStringLiteral("/home/someone/ring.wav"));
    QVERIFY(showWindow(console));
    const auto *text = console.findChild<QPlainTextEdit *>();
    QVERIFY(text);
    for (int width : {260, 340, 460}) {
        console.resize(width, 300);
        QTRY_COMPARE(text->viewport()->width() < width, true);
        QCoreApplication::processEvents();
        const QTextBlock block = text->document()->firstBlock();
        QCOMPARE(block.text(), QStringLiteral("$ ") + command);
        const QTextLayout *layout = block.layout();
        QVERIFY(layout && layout->lineCount() > 1);
        for (int i = 0; i < layout->lineCount(); ++i)
            QVERIFY2(layout->lineAt(i).naturalTextWidth() <= text->viewport()->width(),
                     qPrintable(QStringLiteral("%1 px, line %2").arg(width).arg(i)));
    }
}

// The view follows SoX's last line, and keeps it whole as the outcome comes
// and the bar goes.
void TestConvert::lastLineStaysInView()
{
    TForm1 form;
    ConsoleWindow console(&form);
    console.begin(QStringLiteral("/usr/bin/sox -V in.wav out.wav"), QStringLiteral("out.wav"));
    QVERIFY(showWindow(console));
    SoxOutputReader::Lines lines;
    for (int number = 1; number <= 60; ++number)
        lines.append({QStringLiteral("sox INFO: line %1").arg(number), false});
    console.addLines(lines);
    console.setProgress(40, QStringLiteral("In:40.00% 00:00:01.00 [00:00:01.50] Out:16.0k Clip:0"));
    const auto *text = console.findChild<QPlainTextEdit *>();
    QTRY_COMPARE(text->document()->lastBlock().text(), QStringLiteral("sox INFO: line 60"));
    QTRY_COMPARE(console.findChild<QProgressBar *>()->value(), 40);
    console.end(SoxConversion::Outcome::Failed,
                QStringLiteral("SoX failed with exit status 2; the existing file "
                               "/home/someone/Klingeltöne/a rather long name for a ring tone.wav "
                               "was kept, and this sentence wraps."));
    console.layout()->activate();
    QTextCursor end(text->document());
    end.movePosition(QTextCursor::End);
    const QRect lastLine = text->cursorRect(end);
    QVERIFY2(lastLine.top() >= 0 && lastLine.bottom() < text->viewport()->height(),
             qPrintable(QStringLiteral("%1 to %2 in %3 pixels")
                            .arg(lastLine.top())
                            .arg(lastLine.bottom())
                            .arg(text->viewport()->height())));
}

// The progress line lays itself out: as SoX's line comes to wrap, or no
// longer wraps, the console makes room for it, and the line shows whole.
void TestConvert::progressLineTakesItsHeight()
{
    TForm1 form;
    ConsoleWindow console(&form);
    console.begin(QStringLiteral("/usr/bin/sox -V in.wav out.wav"), QStringLiteral("out.wav"));
    QVERIFY(showWindow(console));
    console.resize(360, 400);
    const QLabel *line = progressLineOf(console);
    QVERIFY(line);
    const QString progress =
        QStringLiteral("In:%1% 00:00:01.00 [00:00:01.50] Out:16.0k [ ====|==== ] Clip:0");
    const QString message =
        QStringLiteral(" sox WARN rate: rate clipped 42 samples; decrease volume?");
    const auto whole = [line] {
        return line->height() >= line->heightForWidth(line->width());
    };
    console.setProgress(10, progress.arg(10));
    QTRY_VERIFY(line->isVisible() && line->text() == progress.arg(10));
    QTRY_VERIFY(whole());
    const int oneLine = line->height();
    // Longer, it wraps once more; then only its digits change.
    console.setProgress(20, progress.arg(20) + message);
    QTRY_COMPARE(line->text(), progress.arg(20) + message);
    QTRY_VERIFY(whole() && line->height() > oneLine);
    console.setProgress(30, progress.arg(30) + message);
    QTRY_COMPARE(line->text(), progress.arg(30) + message);
    QVERIFY(whole());
    console.setProgress(40, progress.arg(40));
    QTRY_COMPARE(line->text(), progress.arg(40));
    QTRY_COMPARE(line->height(), oneLine);
}

// SoX's columns line up, whatever font the desktop's theme calls fixed.
void TestConvert::consoleUsesFixedFont()
{
    TForm1 form;
    ConsoleWindow console(&form);
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    const QList<const QWidget *> texts = {console.findChild<QPlainTextEdit *>(),
                                          progressLineOf(console),
                                          console.findChild<OutcomeLine *>()};
    for (const QWidget *text : texts) {
        QVERIFY(text);
        QVERIFY2(QFontInfo(text->font()).fixedPitch(), qPrintable(text->font().toString()));
        QCOMPARE(text->font().pointSizeF(), fixed.pointSizeF());
        if (QFontInfo(fixed).fixedPitch())
            QCOMPARE(QFontInfo(text->font()).family(), QFontInfo(fixed).family());
    }
}

void TestConvert::endingTheProgramStopsSoX_data()
{
    QTest::addColumn<QString>("commands");
    QTest::addColumn<bool>("consoleShown");
    QTest::addColumn<bool>("finished");
    // 0 for closing the main window, else the signal sent to the program.
    QTest::addColumn<int>("signalNumber");
    const QString sleeping = QStringLiteral("exec sleep 30");
    QTest::newRow("window closed while SoX runs, before the console shows")
        << sleeping << false << false << 0;
    QTest::newRow("window closed while SoX runs, with the console shown")
        << sleeping << true << false << 0;
    QTest::newRow("window closed after a failure, with the console open")
        << QStringLiteral("exit 3") << true << true << 0;
    // The console asks to stay while its run stops; a logout must not wait.
    QTest::newRow("SIGTERM while SoX runs, with the console shown")
        << sleeping << true << false << SIGTERM;
    QTest::newRow("SIGHUP after a failure, with the console open")
        << QStringLiteral("exit 3") << true << true << SIGHUP;
}

void TestConvert::endingTheProgramStopsSoX()
{
    QFETCH(QString, commands);
    QFETCH(bool, consoleShown);
    QFETCH(bool, finished);
    QFETCH(int, signalNumber);
    QTemporaryDir start;
    const QString log = QDir(start.path()).filePath(QStringLiteral("runs.log"));
    QVERIFY(
        placeSox(start.path(),
                 WriteHalfAFile + QStringLiteral("echo $$ >> %1\n").arg(quoted(log)) + commands));
    Files files;
    QVERIFY(placeFiles(start.path(), files));

    TForm1 form;
    QVERIFY(showWith(form, start.path(), files));

    // Convert runs inside the program's own event loop, as a click starts it,
    // and the main window is closed once the run has got as far as the row says.
    QTimer::singleShot(0, &form, &TForm1::Button1Click);
    QTimer closer;
    connect(&closer, &QTimer::timeout, this, [&] {
        const auto *console = form.Console();
        if (loggedRuns(log).isEmpty() || form.Converting() == finished
            || (consoleShown && !(console && console->isVisible())))
            return;
        closer.stop();
        if (signalNumber)
            ::raise(signalNumber);
        else
            form.close();
    });
    closer.start(10);
    QTimer deadline;
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, this, [&log] {
        for (const QString &pid : loggedRuns(log))
            ::kill(pid.toInt(), SIGKILL);
        QCoreApplication::exit(1);
    });
    deadline.start(10000);

    const int exitCode = QApplication::exec();
    deadline.stop();
    QCOMPARE(exitCode, 0);
    QVERIFY(!form.Converting());
    const QStringList runs = loggedRuns(log);
    QCOMPARE(runs.size(), 1);
    const bool gone = ::kill(runs.first().toInt(), 0) == -1 && errno == ESRCH;
    QVERIFY(gone);
    QCOMPARE(contents(files.output), TargetBytes);
    QVERIFY(stagingFoldersIn(files.outputFolder).isEmpty());
}

WAVORIA_TEST_MAIN(TestConvert)
#include "tst_Convert.moc"
