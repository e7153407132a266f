// SPDX-License-Identifier: GPL-3.0-or-later
#include "ConvertTestSupport.h"

#include <QAccessible>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <cerrno>
#include <csignal>

// A run stopped, refused a second time while it runs, or ended with the
// program: SoX goes, and the files are left as they were.
class TestConvertStopping : public ConvertTest {
    Q_OBJECT

private slots:
    void init();
    void oneRunAtATime_data();
    void oneRunAtATime();
    void longRun_data();
    void longRun();
    void closedWhileReplacing();
    void endingTheProgramStopsSoX_data();
    void endingTheProgramStopsSoX();
};

void TestConvertStopping::init()
{
    QVERIFY(leaveStartDirectory());
}

void TestConvertStopping::oneRunAtATime_data()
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

void TestConvertStopping::oneRunAtATime()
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
    QVERIFY(recordVoice(input));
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

void TestConvertStopping::longRun_data()
{
    QTest::addColumn<QString>("stop"); // how the run is stopped
    QTest::newRow("the Stop button") << "button";
    QTest::newRow("Escape") << "escape";
    QTest::newRow("Return on the focused button") << "return";
    QTest::newRow("keypad Enter on the focused button") << "enter";
    QTest::newRow("closing the console") << "close";
}

void TestConvertStopping::longRun()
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

// Once SoX has ended there is nothing left to stop: closing the console then
// waits for the result to be checked and put in place, and a failure there
// is shown all the same.
void TestConvertStopping::closedWhileReplacing()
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

void TestConvertStopping::endingTheProgramStopsSoX_data()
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

void TestConvertStopping::endingTheProgramStopsSoX()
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

WAVORIA_TEST_MAIN(TestConvertStopping)
#include "tst_ConvertStopping.moc"
