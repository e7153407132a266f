// SPDX-License-Identifier: GPL-3.0-or-later
#include "ConsoleWindow.h"
#include "FormTestSupport.h"
#include "OutcomeLine.h"
#include "Unit1.h"

#include <QAccessible>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>

namespace {

// The form, shown, set to convert a sound made with SoX by a stand-in sox
// that runs the given commands.
bool prepareRun(TForm1 &form, const QTemporaryDir &start, const QString &commands,
                const QString &sound)
{
    const QDir dir(start.path());
    const QString input = dir.filePath(QStringLiteral("voice.wav"));
    QStringList make = {"-V1", "-n", "-r", "22050", input, "synth", "0.5"};
    if (!placeSox(start.path(), commands)
        || QProcess::execute(installedSox(), make + sound.split(QLatin1Char(' '))) != 0)
        return false;
    if (!createIn(form, start.path()))
        return false;
    form.show();
    form.Edit1->setText(input);
    form.Edit2->setText(dir.filePath(QStringLiteral("ring.wav")));
    return QTest::qWaitForWindowExposed(&form);
}

// What a screen reader reads of a window as it comes, besides the window's
// name and the focus: the labels that show in it, and their texts.
QStringList labelsShown(QAccessibleInterface *object)
{
    QStringList texts;
    if (object->role() == QAccessible::StaticText && !object->state().invisible)
        texts << object->text(QAccessible::Name);
    for (int i = 0; i < object->childCount(); ++i)
        if (QAccessibleInterface *child = object->child(i))
            texts << labelsShown(child);
    return texts;
}

// How often each way of speaking names the outcome line, while it lives: the
// focus landing on it, or an announcement (a notification that shows, or with
// Qt 6.8 an announcement event). Events go on to the bridge as ever.
class OutcomeSpy {
public:
    OutcomeSpy()
    {
        s_heard.clear();
        s_previous = QAccessible::installUpdateHandler(&OutcomeSpy::collect);
    }
    ~OutcomeSpy() { QAccessible::installUpdateHandler(s_previous); }
    const QStringList &heard() const { return s_heard; }

private:
    static void collect(QAccessibleEvent *event)
    {
        QAccessibleInterface *object = event->accessibleInterface();
        const auto *line = object ? qobject_cast<OutcomeLine *>(object->object()) : nullptr;
        if (line && event->type() == QAccessible::Focus)
            s_heard << QStringLiteral("focus: ") + line->text();
        if (line && event->type() == QAccessible::ObjectShow
            && object->role() == QAccessible::Notification)
            s_heard << QStringLiteral("notification: ") + line->text();
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
        if (event->type() == QAccessible::Announcement)
            s_heard << QStringLiteral("announcement: ")
                           + static_cast<QAccessibleAnnouncementEvent *>(event)->message();
#endif
        if (s_previous)
            s_previous(event);
    }

    static inline QStringList s_heard;
    static inline QAccessible::UpdateHandler s_previous = nullptr;
};

} // namespace

// What a screen reader is told of a run in the console: its progress, how it
// ended, and SoX's messages.
class TestConsoleAccessibility : public QObject {
    Q_OBJECT

private slots:
    void init();
    void outcomeIsAnnounced_data();
    void outcomeIsAnnounced();
    void eachOutcomeIsHeardOnce_data();
    void eachOutcomeIsHeardOnce();
    void longRunIsHeardFirst();
    void consoleCanBeRead();

private:
    QTemporaryDir m_notAStartDirectory;
};

void TestConsoleAccessibility::init()
{
    // A Convert leaves its start directory current, which goes with its test.
    QVERIFY(QDir::setCurrent(m_notAStartDirectory.path()));
}

void TestConsoleAccessibility::outcomeIsAnnounced_data()
{
    QTest::addColumn<QString>("commands"); // the stand-in sox's
    QTest::addColumn<QString>("sound");
    QTest::addColumn<bool>("stop");
    // Announced as a notification, the focus staying in the main window;
    // else read as the focus lands on it.
    QTest::addColumn<bool>("notification");
    QTest::addColumn<QString>("said");
    const QString real = QStringLiteral("exec \"$SOX\" \"$@\"");
    const QString sine = QStringLiteral("sine 440");
    QTest::newRow("a success") << real << sine << false << true << "Converted: ";
    QTest::newRow("a success with a warning")
        << real << QStringLiteral("square 440 gain 0") << false << false << "Converted, but";
    QTest::newRow("a failure") << QStringLiteral("exit 3") << sine << false << false
                               << "SoX failed with exit status 3";
    QTest::newRow("a stop") << QStringLiteral("exec sleep 30") << sine << true << false
                            << "SoX was stopped";
}

// Every way a run ends is said whole, however it wraps on the screen: as a
// notification that shows while the focus stays where it is, or as the line
// the focus lands on.
void TestConsoleAccessibility::outcomeIsAnnounced()
{
    QFETCH(QString, commands);
    QFETCH(QString, sound);
    QFETCH(bool, stop);
    QFETCH(bool, notification);
    QFETCH(QString, said);
    QTemporaryDir start;
    TForm1 form;
    QVERIFY(prepareRun(form, start, commands, sound));

    form.Button1Click();
    QTRY_VERIFY(form.Console());
    const QPointer<ConsoleWindow> console = form.Console();
    auto *outcome = console->findChild<OutcomeLine *>();
    auto *button = console->findChild<QPushButton *>();
    QVERIFY(outcome && button);
    // What the button said when the focus left it for the outcome.
    QString buttonWhenRead;
    connect(qApp, &QApplication::focusChanged, outcome, [&](QWidget *, QWidget *now) {
        if (now == outcome)
            buttonWhenRead = button->text();
    });
    if (stop) {
        QTRY_VERIFY(console->isActiveWindow());
        button->setFocus();
        QTest::keyClick(button, Qt::Key_Space);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!form.Converting(), 30000);
    const QString sentence = outcome->text();
    QVERIFY2(sentence.startsWith(said), qPrintable(sentence));

    QAccessibleInterface *line = accessible(outcome);
    QCOMPARE(line->text(QAccessible::Name), sentence);
    QVERIFY(outcome->wordWrap());
    if (notification) {
        QTRY_VERIFY(!line->state().invisible);
        QCOMPARE(line->role(), QAccessible::Notification);
        QVERIFY(!outcome->hasFocus());
        return;
    }
    QTRY_VERIFY(outcome->hasFocus());
    // Not a label, which a screen reader would read with the console as well.
    QCOMPARE(line->role(), QAccessible::Paragraph);
    QCOMPARE(accessible(console)->focusChild(), line);
    // The pressed button is renamed only once the focus has left it.
    if (stop)
        QCOMPARE(buttonWhenRead, QStringLiteral("Stop"));
    QCOMPARE(button->text(), QStringLiteral("Close"));
}

void TestConsoleAccessibility::eachOutcomeIsHeardOnce_data()
{
    QTest::addColumn<QString>("commands"); // the stand-in sox's
    QTest::addColumn<QString>("sound");
    QTest::addColumn<QString>("said");
    const QString real = QStringLiteral("exec \"$SOX\" \"$@\"");
    QTest::newRow("a failure") << QStringLiteral("exit 3") << QStringLiteral("sine 440")
                               << "SoX failed with exit status 3";
    QTest::newRow("a warning") << real << QStringLiteral("square 440 gain 0") << "Converted, but";
    QTest::newRow("a long success")
        << QStringLiteral("sleep 1\n") + real << QStringLiteral("sine 440") << "Converted: ";
    QTest::newRow("a long failure")
        << QStringLiteral("sleep 1\nexit 3") << QStringLiteral("sine 440")
        << "SoX failed with exit status 3";
}

// However a run ends, its outcome is heard once, whichever way it is spoken;
// the windows' coming and going after it does not speak it again.
void TestConsoleAccessibility::eachOutcomeIsHeardOnce()
{
    QFETCH(QString, commands);
    QFETCH(QString, sound);
    QFETCH(QString, said);
    QTemporaryDir start;
    TForm1 form;
    // On X the bridge comes on once the event loop has reached the session's
    // accessibility bus, which the first test of the program may not wait for.
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        QTRY_VERIFY(QAccessible::isActive());
    if (!QAccessible::isActive())
        QSKIP("Accessible events are sent only where a screen reader's bridge is on.");
    QVERIFY(prepareRun(form, start, commands, sound));

    const OutcomeSpy spy;
    form.Button1Click();
    QTRY_VERIFY_WITH_TIMEOUT(!form.Converting(), 30000);
    const QPointer<ConsoleWindow> console = form.Console();
    QVERIFY(console);
    auto *outcome = console->findChild<OutcomeLine *>();
    QVERIFY(outcome);
    QVERIFY2(outcome->text().startsWith(said), qPrintable(outcome->text()));
    QTRY_VERIFY(!spy.heard().isEmpty());
    // Whatever else comes of the ending comes within this time.
    QTest::qWait(300);
    form.activateWindow();
    QTest::qWait(300);
    const QStringList heard = spy.heard().filter(outcome->text());
    QVERIFY2(heard.size() == 1, qPrintable(spy.heard().join(QLatin1Char('\n'))));
    // Nor is it said again among the console's labels as the console comes.
    const QStringList labels = labelsShown(accessible(console));
    QVERIFY2(labels.filter(outcome->text()).isEmpty(), qPrintable(labels.join(QLatin1Char('\n'))));
}

// The first a screen reader says of a long run, once the console shows, is
// the run itself, then how far it has got; not the line SoX printed last.
void TestConsoleAccessibility::longRunIsHeardFirst()
{
    QTemporaryDir start;
    TForm1 form;
    QVERIFY(prepareRun(form, start,
                       QStringLiteral("echo 'sox INFO sox: effects chain: output 16000Hz'\n"
                                      "printf 'In:42.00%% 00:00:01.00 [00:00:01.00] Out:8.00k "
                                      "[ -====|====- ] Hd:0.0 Clip:0\\r'\n"
                                      "exec sleep 30"),
                       QStringLiteral("sine 440")));
    // Where the focus goes, a screen reader follows and speaks.
    QList<QWidget *> focused;
    connect(qApp, &QApplication::focusChanged, this, [&focused](QWidget *, QWidget *now) {
        if (now && qobject_cast<ConsoleWindow *>(now->window()))
            focused << now;
    });
    form.Button1Click();
    QTRY_VERIFY(form.Console());
    const QPointer<ConsoleWindow> console = form.Console();
    QTRY_VERIFY(console->isActiveWindow());
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);

    auto *progress = console->findChild<QProgressBar *>();
    QVERIFY(progress);
    QCOMPARE(focused, QList<QWidget *>{progress});
    QAccessibleInterface *heard = accessible(progress);
    QCOMPARE(heard->role(), QAccessible::ProgressBar);
    QCOMPARE(heard->text(QAccessible::Name), QStringLiteral("Converting ring.wav"));
    QVERIFY(heard->valueInterface());
    QTRY_COMPARE(heard->valueInterface()->currentValue().toInt(), 42);
    // SoX's own line can be read, as the status bar, but is none of the
    // labels a screen reader reads as the console comes.
    QLabel *soxLine = nullptr;
    QTRY_VERIFY([&] {
        for (QLabel *label : console->findChildren<QLabel *>())
            if (label->isVisible() && label->text().startsWith(QStringLiteral("In:42.00%")))
                soxLine = label;
        return soxLine != nullptr;
    }());
    QCOMPARE(accessible(soxLine)->role(), QAccessible::StatusBar);
    QCOMPARE(accessible(soxLine)->text(QAccessible::Name), soxLine->text());
    const QStringList labels = labelsShown(accessible(console));
    QVERIFY2(labels.filter(QStringLiteral("In:42.00%")).isEmpty(),
             qPrintable(labels.join(QLatin1Char('\n'))));

    // Return where there is no button to press stops nothing; Escape does.
    QTest::keyClick(progress, Qt::Key_Return);
    QVERIFY(!QTest::qWaitFor([&form] { return !form.Converting(); }, 500));
    QTest::keyClick(progress, Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!form.Converting(), 30000);
}

// The console's messages have a caret that keys move, and nothing can be
// typed in; the outcome line takes the focus by Tab as well.
void TestConsoleAccessibility::consoleCanBeRead()
{
    QTemporaryDir start;
    TForm1 form;
    QVERIFY(prepareRun(form, start, QStringLiteral("echo 'first line'; echo 'second line'; exit 3"),
                       QStringLiteral("sine 440")));
    form.Button1Click();
    QTRY_VERIFY_WITH_TIMEOUT(!form.Converting(), 30000);
    const QPointer<ConsoleWindow> console = form.Console();
    QVERIFY(console);
    QTRY_VERIFY(console->isActiveWindow());
    // A dialog that a screen reader names, not a filler.
    QAccessibleInterface *window = accessible(console);
    QCOMPARE(window->role(), QAccessible::Dialog);
    QCOMPARE(window->text(QAccessible::Name), QStringLiteral("SoX"));
    auto *messages = console->findChild<QPlainTextEdit *>();
    QVERIFY(messages);
    const QString text = messages->toPlainText();
    QVERIFY(text.contains(QStringLiteral("second line")));

    messages->setFocus();
    QTRY_VERIFY(messages->hasFocus());
    QAccessibleTextInterface *reading = accessible(messages)->textInterface();
    QVERIFY(reading);
    QTest::keyClick(messages, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(reading->cursorPosition(), reading->characterCount());
    QTest::keyClick(messages, Qt::Key_Up);
    const int caret = reading->cursorPosition();
    QVERIFY(caret > 0 && caret < reading->characterCount());
    QCOMPARE(caret, messages->textCursor().position());
    int lineStart = 0;
    int lineEnd = 0;
    const QString line =
        reading->textAtOffset(caret, QAccessible::LineBoundary, &lineStart, &lineEnd);
    QVERIFY(lineStart <= caret && caret <= lineEnd);
    QVERIFY2(!line.trimmed().isEmpty() && text.contains(line.trimmed()), qPrintable(line));
    QTest::keyClicks(messages, QStringLiteral("typed"));
    QCOMPARE(messages->toPlainText(), text);

    // What a screen reader reads and a braille line shows is what the console
    // shows: no invisible characters, and the command, wrapped however narrow
    // the console, one paragraph that names the program whole.
    console->resize(260, console->height());
    const QTextBlock command = messages->document()->firstBlock();
    QTRY_VERIFY(command.layout()->lineCount() > 1);
    QVERIFY(command.text().startsWith(
        QStringLiteral("$ %1 ").arg(QDir(start.path()).filePath(QStringLiteral("sox")))));
    const QString read = reading->text(0, reading->characterCount());
    QCOMPARE(read, messages->toPlainText());
    static const QRegularExpression invisible(
        QStringLiteral("[\\x{200B}-\\x{200D}\\x{2060}\\x{FEFF}\\x{00AD}]"));
    QVERIFY2(!read.contains(invisible), qPrintable(read));

    QTest::keyClick(messages, Qt::Key_Tab);
    QVERIFY(console->findChild<OutcomeLine *>()->hasFocus());
}

WAVORIA_TEST_MAIN(TestConsoleAccessibility)
#include "tst_ConsoleAccessibility.moc"
