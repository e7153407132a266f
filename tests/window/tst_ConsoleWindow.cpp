// SPDX-License-Identifier: GPL-3.0-or-later
#include "ConvertTestSupport.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QTimer>

// The console while SoX runs: what it keeps of SoX's output, the run it
// serves, and how its lines are laid out.
class TestConsoleWindow : public ConvertTest {
    Q_OBJECT

private slots:
    void init();
    void floodOfOutput_data();
    void floodOfOutput();
    void consoleServesEveryRun();
    void commandWrapsWithinTheView();
    void lastLineStaysInView();
    void scrollBarComesWithTheLines();
    void progressLineTakesItsHeight();
    void consoleUsesFixedFont();
};

void TestConsoleWindow::init()
{
    QVERIFY(leaveStartDirectory());
}

void TestConsoleWindow::floodOfOutput_data()
{
    QTest::addColumn<bool>("whileShown"); // the second half comes once the console shows
    QTest::newRow("printed before the console shows") << false;
    QTest::newRow("printed while the console shows") << true;
}

// A SoX that prints 100,000 lines: the console keeps the command, the first
// lines, every warning and the last lines, says how many it left out, and
// shows just that.
void TestConsoleWindow::floodOfOutput()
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
    QVERIFY(recordVoice(input));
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

// The console is made only once SoX has started, and then serves every run,
// showing that run alone.
void TestConsoleWindow::consoleServesEveryRun()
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
void TestConsoleWindow::commandWrapsWithinTheView()
{
    const QString command = QStringLiteral(
        "/usr/bin/sox -V -S --no-glob '/home/someone/Meine Töne/Stimme-1.wav' -r 16000 -c 1 "
        "-e ima-adpcm -t wav --no-glob /proc/self/fd/5");
    TForm1 form;
    ConsoleWindow console(&form);
    console.showRun(command, QStringLiteral("/home/someone/ring.wav"));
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
void TestConsoleWindow::lastLineStaysInView()
{
    TForm1 form;
    ConsoleWindow console(&form);
    console.showRun(QStringLiteral("/usr/bin/sox -V in.wav out.wav"), QStringLiteral("out.wav"));
    QVERIFY(showWindow(console));
    SoxOutputReader::Lines lines;
    for (int number = 1; number <= 60; ++number)
        lines.append(QByteArrayLiteral("sox INFO: line ") + QByteArray::number(number));
    console.addLines(lines);
    console.setProgress(40, QStringLiteral("In:40.00% 00:00:01.00 [00:00:01.50] Out:16.0k Clip:0"));
    const auto *text = console.findChild<QPlainTextEdit *>();
    QTRY_COMPARE(text->document()->lastBlock().text(), QStringLiteral("sox INFO: line 60"));
    QTRY_COMPARE(console.findChild<QProgressBar *>()->value(), 40);
    console.showEnding(
        SoxConversion::Outcome::Failed,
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

// Lines that fill the view bring the scroll bar, and are laid out for the
// width left beside it, the view on the last of them; a run with fewer has
// none.
void TestConsoleWindow::scrollBarComesWithTheLines()
{
    TForm1 form;
    ConsoleWindow console(&form);
    auto *text = console.findChild<QPlainTextEdit *>();
    QVERIFY(text);
    const QString path = QStringLiteral("/home/someone/Klingeltöne/") + QString(120, u'x');
    for (const int count : {60, 1}) {
        console.showRun(QStringLiteral("/usr/bin/sox -V in.wav out.wav"), path);
        QVERIFY(showWindow(console));
        SoxOutputReader::Lines lines;
        for (int number = 1; number <= count; ++number)
            lines.append(QByteArrayLiteral("sox INFO: line ") + QByteArray::number(number));
        console.addLines(lines);
        QTRY_COMPARE(text->document()->lastBlock().text(),
                     QStringLiteral("sox INFO: line %1").arg(count));
        QCoreApplication::processEvents();
        const QScrollBar *bar = text->verticalScrollBar();
        QCOMPARE(bar->isVisible(), count > 1);
        QCOMPARE(bar->value(), bar->maximum());
        // The note at the top names the long path, which wraps within the view.
        text->verticalScrollBar()->setValue(0);
        QCoreApplication::processEvents();
        const QTextLayout *note = text->document()->findBlockByNumber(1).layout();
        QVERIFY(note && note->lineCount() > 1);
        for (int i = 0; i < note->lineCount(); ++i)
            QVERIFY2(note->lineAt(i).naturalTextWidth() <= text->viewport()->width(),
                     qPrintable(QStringLiteral("%1 lines, line %2").arg(count).arg(i)));
        console.showEnding(SoxConversion::Outcome::Failed, QStringLiteral("SoX failed."));
        console.close();
        QTRY_VERIFY(!console.isVisible());
    }
}

// The progress line lays itself out: as SoX's line comes to wrap, or no
// longer wraps, the console makes room for it, and the line shows whole.
void TestConsoleWindow::progressLineTakesItsHeight()
{
    TForm1 form;
    ConsoleWindow console(&form);
    console.showRun(QStringLiteral("/usr/bin/sox -V in.wav out.wav"), QStringLiteral("out.wav"));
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
void TestConsoleWindow::consoleUsesFixedFont()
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

WAVORIA_TEST_MAIN(TestConsoleWindow)
#include "tst_ConsoleWindow.moc"
