// SPDX-License-Identifier: GPL-3.0-or-later
#include "ConvertTestSupport.h"

#include <QFileInfo>
#include <QPointer>
#include <QProgressBar>
#include <QRegularExpression>

// The Convert button end to end: the guard, the SoX run it starts, and how
// the run's ending is shown.
class TestConvert : public ConvertTest {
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
};

// Qt Test calls init() before each test function and again before each of its data rows; if the
// check fails here, that row is not run.
void TestConvert::init()
{
    QVERIFY(leaveStartDirectory());
}

// The names are relative and guardStopsConvert() places them in its own temporary folder. The rows
// cover two empty fields, two equal paths, and two different paths that lead to one file.
void TestConvert::guardStopsConvert_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("output");
    QTest::newRow("both fields empty") << QString() << QString();
    const QString voice = QStringLiteral("voice.wav");
    QTest::newRow("the same path in both") << voice << voice;
    QTest::newRow("a symbolic link to the input") << voice << QStringLiteral("link.wav");
}

// The script placed as SoX does nothing but add a line to runs.log, so an empty log afterwards
// proves that the guard stopped the conversion before SoX was started.
void TestConvert::guardStopsConvert()
{
    QFETCH(QString, input);
    QFETCH(QString, output);
    QTemporaryDir start;
    const QDir dir(start.path());
    const QString log = dir.filePath(QStringLiteral("runs.log"));
    QVERIFY(placeSox(start.path(), QStringLiteral("echo run >> ") + quoted(log)));
    QVERIFY(writeFile(dir.filePath(QStringLiteral("voice.wav")), InputBytes));
    // The link gives voice.wav a second path. Comparing the two fields as text would not catch it,
    // and writing to link.wav would overwrite the input.
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("voice.wav")),
                        dir.filePath(QStringLiteral("link.wav"))));
    // An empty name has to stay empty: dir.filePath() would turn it into the folder's own path,
    // and the row with both fields empty would test something else.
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
    // The refusal empties the output field and leaves the input field alone;
    // convertAgainAfterRefusalWritesNothing() starts from that state.
    QVERIFY(form.Edit2->text().isEmpty());
    QVERIFY(loggedRuns(log).isEmpty());
    QVERIFY(form.findChildren<ConsoleWindow *>().isEmpty());
    QCOMPARE(contents(dir.filePath(QStringLiteral("voice.wav"))), InputBytes);
}

// Converts twice in a row. The first attempt has the input in both fields, is refused and empties
// the output field; the second finds an input without an output, which is a different case from
// both fields being empty. It brings no message box but a console that says what is missing, and
// SoX runs in neither.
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
        // The block keeps this box apart from the one below, so that the second check of shown
        // can't read the result of the first attempt.
        const auto box = confirmNextBox();
        QCOMPARE(convert(form), start.path());
        QVERIFY(box->shown);
    }
    QVERIFY(form.Edit2->text().isEmpty());

    const auto box = confirmNextBox();
    QCOMPARE(convert(form), start.path());
    QVERIFY(!box->shown);
    // The console shows in this case although no run was started, so its being visible says
    // nothing about SoX; the log does.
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
    // No button is clicked for this row, so it also checks which rate a new form starts with.
    QTest::newRow("16 kHz preselected") << false << "16000";
}

// The script placed as SoX writes down what it was given instead of converting, and the test reads
// those notes once convert() has returned. How the run ended is not looked at here.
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
    // Each argument is ended by a NUL byte, which no argument can contain, so spaces or line
    // breaks in names can't blur the list. ${SOX_OPTS-unset} prints "unset" just when the variable
    // is missing, not when it is empty. The empty loop leaves the last argument in $last. readlink
    // is a process of its own, so /proc/self/fd/N resolves there only if the descriptor is
    // inherited.
    QVERIFY(placeSox(start.path(), QStringLiteral("printf '%s\\0' \"$@\" > %1\n"
                                                  "printf '%s' \"${SOX_OPTS-unset}\" > %2\n"
                                                  "for last; do :; done; readlink \"$last\" > %3\n"
                                                  "readlink \"$4\" > %4")
                                       .arg(quoted(arguments), quoted(options), quoted(stagedAt),
                                            quoted(readFrom))));
    // A second sox comes first on PATH and leaves a file when it runs. That file must be missing
    // at the end, which shows that the one in the start folder was taken.
    QVERIFY(placeSox(onPath.path(), QStringLiteral(": > ") + quoted(pathRan)));
    Files files;
    QVERIFY(placeFiles(start.path(), files));
    const ScopedVariable path("PATH", QFile::encodeName(onPath.path()) + ':' + qgetenv("PATH"));
    // SoX takes extra options from SOX_OPTS, which could change the sound behind the form's back.
    // It is set here so that the test can see it removed from the run's environment.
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
    // The NUL after the last argument leaves one empty piece when split, so 14 arguments make 15
    // pieces. It has to go before the count, and before last() is taken for the output.
    QCOMPARE(received.takeLast(), QString());
    QCOMPARE(received.size(), 14);
    // SoX writes through a file it inherits, made in a private folder beside
    // the target.
    QVERIFY2(QRegularExpression(QStringLiteral("^/proc/self/fd/[0-9]+$"))
                 .match(received.last())
                 .hasMatch(),
             qPrintable(received.last()));
    // The link leads to the file being written, so its parent is the staging folder and the parent
    // of that the output folder. trimmed() takes off the line break that readlink adds.
    const QFileInfo stagingFolder(
        QFileInfo(QFile::decodeName(contents(stagedAt).trimmed())).absolutePath());
    QCOMPARE(stagingFolder.absolutePath(), files.outputFolder);
    QVERIFY2(stagingFolder.fileName().startsWith(QStringLiteral(".wavoria-")),
             qPrintable(stagingFolder.filePath()));
    // It reads the input it inherits, open since it was checked.
    QCOMPARE(QFile::decodeName(contents(readFrom).trimmed()), files.input);
    // The input and output arguments are compared with themselves, because descriptor numbers may
    // differ from run to run; what they lead to was checked above. The rest must match word for
    // word and in order, since SoX applies format options to the file name that follows them.
    QCOMPARE(received, (QStringList{"-V", "-S", "--no-glob", received.at(3), "-r", rate, "-c", "1",
                                    "-e", "ima-adpcm", "-t", "wav", "--no-glob", received.last()}));
    QCOMPARE(contents(options), QByteArray("unset"));
    QVERIFY(!QFile::exists(pathRan));

    auto *console = form.Console();
    QVERIFY(console);
    QVERIFY(console->text().startsWith(QStringLiteral("$ ")));
    // The first line is the command, and it has to name the sox that was really started, with its
    // full path.
    QVERIFY(console->text()
                .section(QLatin1Char('\n'), 0, 0)
                .contains(dir.filePath(QStringLiteral("sox"))));
    QCOMPARE(form.Edit1->text(), files.input);
    QCOMPARE(form.Edit2->text(), files.output);
    QCOMPARE(form.RadioButton1->isChecked(), choose8kHz);
    QCOMPARE(form.RadioButton2->isChecked(), !choose8kHz);
}

// The sound is a list of arguments for SoX's synth effect, split at the spaces by
// realConversion(): "sine 440" becomes "synth 2 sine 440", two seconds at 440 Hz.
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
    // The steep edges of a square wave overshoot when it is filtered for the lower rate, so
    // samples clip and SoX warns although the conversion succeeds.
    QTest::newRow("a sound too loud to convert unclipped")
        << QStringLiteral("loud.wav") << QStringLiteral("ring.wav") << false << 16000
        << QStringLiteral("square 440 gain 0") << QStringLiteral("distorted");
}

// Runs the installed SoX both to make the input and, through the form, to convert it. The input is
// 44.1 kHz, stereo and 16 bit, so rate, channels and encoding all have to change.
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
    // The sound is made under a plain name and then renamed, so the spaces and wildcards of the
    // row are first met by the conversion under test.
    QVERIFY(QFile::rename(made, inputPath));
    const QByteArray inputBytes = contents(inputPath);
    // Some rows name an output folder that doesn't exist yet; for a plain file name this is the
    // start folder, and mkpath() succeeds on a folder that is already there.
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
    // The run waits until the file go exists, so the test decides whether it ends before or after
    // the console has shown itself.
    QVERIFY(placeHeldRun(start.path(), go, files));

    TForm1 form;
    QVERIFY(showWith(form, start.path(), files));
    form.activateWindow();
    form.Button1->setFocus();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    // The key is sent to the button instead of calling convert(), because the test has to go on
    // while the run is held, and because it checks where the keyboard focus ends up.
    QTest::keyClick(form.Button1, Qt::Key_Space);
    QVERIFY(form.Converting());
    QTRY_VERIFY(form.Console());
    // A QPointer turns null if the window is deleted, so the check after the run fails cleanly
    // instead of reading a dead object.
    const QPointer<ConsoleWindow> console = form.Console();
    // Waiting here before go is written makes the run last until the console is active. Without
    // the wait, go is written as soon as the console exists, and the main window should stay
    // active.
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
        // Checked without waiting: the notice must be gone when keyClick() returns, or its closing
        // by itself could pass for an answer to the key.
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
    // $$ is the shell's own process number, so the script dies of the signal itself and the run
    // counts as crashed instead of exiting with a status.
    QTest::newRow("SoX crashes") << QStringLiteral("kill -SEGV $$") << QStringLiteral("crashed");
    // Exit status 0 is not enough for a success: what the script left behind is no WAV file, and
    // the outcome has to say so.
    QTest::newRow("SoX exits 0 without writing a WAV file")
        << QStringLiteral("exit 0") << QStringLiteral("no WAV file");
}

void TestConvert::failedRun()
{
    QFETCH(QString, commands);
    QFETCH(QString, said);
    QTemporaryDir start;
    // The unfinished output and the message come before the row's commands, since each of these
    // ends the script and nothing after them would run.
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
    // The bar still exists after the run, so it is found and must be hidden, not missing.
    QVERIFY(!console->findChild<QProgressBar *>()->isVisible());
    leftAsItWas(form, files);
}

WAVORIA_TEST_MAIN(TestConvert)
#include "tst_Convert.moc"
