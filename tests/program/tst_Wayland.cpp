// SPDX-License-Identifier: GPL-3.0-or-later
#include "ConsoleWindow.h"
#include "FormTestSupport.h"
#include "Unit1.h"

#include <QDir>
#include <QGuiApplication>
#include <QHash>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>

namespace {

// What the compositor itself shows, from its debug protocol: each mapped
// top-level window has a view there, named by its title (with the program's
// name after it) and application id.
QString sceneGraph()
{
    QProcess debug;
    debug.start(QStringLiteral("weston-debug"), {QStringLiteral("scene-graph")});
    if (!debug.waitForFinished(10000))
        return {};
    return QString::fromUtf8(debug.readAllStandardOutput());
}

bool compositorShows(const QString &title)
{
    return sceneGraph().contains(QStringLiteral("top-level window '%1").arg(title));
}

// Keys as a person presses them: on the X server weston draws into, where its
// window is the seat's keyboard, so that they reach the program through the
// compositor, with the focus it gives. The program answers the compositor
// meanwhile.
bool pressKeys(const QStringList &arguments)
{
    QProcess xdotool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), qEnvironmentVariable("WESTON_X11_DISPLAY"));
    xdotool.setProcessEnvironment(environment);
    xdotool.start(QStringLiteral("xdotool"), arguments);
    return xdotool.waitForStarted()
           && QTest::qWaitFor([&xdotool] { return xdotool.state() == QProcess::NotRunning; }, 20000)
           && xdotool.exitStatus() == QProcess::NormalExit && xdotool.exitCode() == 0;
}

bool press(const QString &keys)
{
    return pressKeys({QStringLiteral("key"), keys});
}

// Wayland lets no client activate a window, so Qt's own wait for that is
// missing there; the compositor gives the keyboard when it maps a window.
bool hasKeyboard(QWidget *window)
{
    return QTest::qWaitFor([window] { return QApplication::activeWindow() == window; }, 20000);
}

// Opens a file dialog with its keys, and once the compositor shows it and has
// given it the keyboard, types the path and Return into it; true when all that
// happened.
bool chooseByKeyboard(const QString &keys, const QString &title, const QString &path)
{
    bool answered = false;
    bool typed = false;
    const auto watch = whenModal<QFileDialog>([&](QFileDialog *dialog) {
        answered = true;
        const auto typedIn = [] {
            const auto *field = qobject_cast<QLineEdit *>(QApplication::focusWidget());
            return field ? field->text() : QString();
        };
        typed = hasKeyboard(dialog)
                && QTest::qWaitFor([&title] { return compositorShows(title); }, 20000)
                && pressKeys({QStringLiteral("type"), path})
                && QTest::qWaitFor([&] { return typedIn() == path; }, 20000)
                && press(QStringLiteral("Return"));
        if (!typed)
            dialog->reject();
    });
    return press(keys) && QTest::qWaitFor([&answered] { return answered; }, 20000) && typed;
}

// The size of the window the compositor shows, from its scene graph.
QSize shownSize()
{
    const QRegularExpressionMatch view =
        QRegularExpression(QStringLiteral("top-level window 'Wavoria' of [^\\n]*\\n\\s*"
                                          "position: \\((-?\\d+), (-?\\d+)\\) -> "
                                          "\\((-?\\d+), (-?\\d+)\\)"))
            .match(sceneGraph());
    if (!view.hasMatch())
        return {};
    const auto at = [&view](int i) {
        return view.captured(i).toInt();
    };
    return {at(3) - at(1), at(4) - at(2)};
}

} // namespace

// The program on a Wayland compositor of its own; the X server the compositor
// draws into is hidden from it.
class TestWayland : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void programShowsItsWindow();
    void keyboardOnlyConversion();
    void maximisingKeepsTheFormWhole();
    void failedConversionOpensItsConsole();
};

void TestWayland::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("wayland"));
    QVERIFY2(!sceneGraph().isEmpty(), "weston with its debug protocol on WAYLAND_DISPLAY");
}

// Started as a Wayland desktop starts it, the program chooses the Wayland
// platform by itself, names itself after its desktop entry and warns of
// nothing.
void TestWayland::programShowsItsWindow()
{
    const QString binary = qEnvironmentVariable("WAVORIA_BINARY");
    QVERIFY2(QFileInfo(binary).isExecutable(), "WAVORIA_BINARY names the built program");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"QT_QPA_PLATFORM", "XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(binary, {});
    QVERIFY(program.waitForStarted());

    bool shown = false;
    QTRY_VERIFY_WITH_TIMEOUT((shown = sceneGraph().contains(QStringLiteral(
                                  "top-level window 'Wavoria' of org.wavoria.wavoria")))
                                 || program.state() != QProcess::Running,
                             20000);
    QVERIFY2(shown, qPrintable(QStringLiteral("the program ended, printing: ")
                               + QString::fromLocal8Bit(program.readAllStandardError())));
    program.terminate();
    QVERIFY(program.waitForFinished(20000));
    const QString printed = QString::fromLocal8Bit(program.readAllStandardError());
    QVERIFY2(printed.isEmpty(), qPrintable(printed));
}

// What a person does with the keyboard alone: both dialogs, a path typed into
// each, and Convert, the compositor moving the keyboard between the windows.
void TestWayland::keyboardOnlyConversion()
{
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
    QTemporaryDir start;
    // Convert makes the start directory current, and it goes with this test.
    const auto back = qScopeGuard([before = QDir::currentPath()] { QDir::setCurrent(before); });
    const QDir dir(start.path());
    const QString input = dir.filePath(QStringLiteral("voice.wav"));
    QCOMPARE(QProcess::execute(installedSox(),
                               {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"),
                                input, QStringLiteral("synth"), QStringLiteral("0.5"),
                                QStringLiteral("sine"), QStringLiteral("440")}),
             0);

    TForm1 form;
    QVERIFY(createIn(form, start.path()));
    form.show();
    // Only a compositor with a seat gives a window the keyboard at all.
    QVERIFY(hasKeyboard(&form));

    QVERIFY(chooseByKeyboard(QStringLiteral("ctrl+o"), QStringLiteral("Open"), input));
    QCOMPARE(form.Edit1->text(), input);
    QVERIFY(hasKeyboard(&form));
    // Without an extension, as people type it.
    QVERIFY(chooseByKeyboard(QStringLiteral("ctrl+s"), QStringLiteral("Save As"),
                             dir.filePath(QStringLiteral("ring"))));
    const QString output = dir.filePath(QStringLiteral("ring.wav"));
    QCOMPARE(form.Edit2->text(), output);
    QVERIFY(hasKeyboard(&form));

    QVERIFY(press(QStringLiteral("space")));
    QTRY_VERIFY_WITH_TIMEOUT(form.Converting() || QFileInfo::exists(output), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!form.Converting(), 20000);
    QCOMPARE(phoneHeaderProblem(contents(output), 16000), QString());
}

// Qt's own title bar offers a maximise button even on the fixed-size window,
// and weston maximises it. The window must then take the size the compositor
// offers, as the protocol requires: on Qt 6.4, which keeps a window within its
// maximum size, the compositor ended the connection at the next frame, drawn
// at the first key. The form stays whole in the middle, and comes back as it
// was. Fresh windows, as each meets the compositor anew.
void TestWayland::maximisingKeepsTheFormWhole()
{
    for (int window = 0; window < 10; ++window) {
        TForm1 form;
        form.show();
        QVERIFY(hasKeyboard(&form));
        const QSize size = form.size();
        QHash<QWidget *, QRect> placed;
        for (QWidget *control : form.findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            placed.insert(control, control->geometry());
        QVERIFY(!placed.isEmpty());
        // What the title bar's maximise button does.
        form.windowHandle()->setWindowStates(Qt::WindowMaximized);
        // The compositor sends the state with the size it offers.
        QTRY_VERIFY_WITH_TIMEOUT(form.windowState() & Qt::WindowMaximized, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(form.width() > size.width() && form.height() > size.height(),
                                 20000);
        QTRY_COMPARE_WITH_TIMEOUT(shownSize(), form.frameGeometry().size(), 20000);
        const QPoint centred((form.width() - size.width()) / 2,
                             (form.height() - size.height()) / 2);
        for (auto control = placed.cbegin(); control != placed.cend(); ++control)
            QCOMPARE(control.key()->geometry(), control.value().translated(centred));

        QWidget *focused = QApplication::focusWidget();
        QVERIFY(press(QStringLiteral("Tab")));
        QTRY_VERIFY_WITH_TIMEOUT(QApplication::focusWidget() != focused, 20000);

        form.windowHandle()->setWindowStates(Qt::WindowNoState);
        QTRY_COMPARE_WITH_TIMEOUT(form.size(), size, 20000);
        for (auto control = placed.cbegin(); control != placed.cend(); ++control)
            QCOMPARE(control.key()->geometry(), control.value());
    }
}

void TestWayland::failedConversionOpensItsConsole()
{
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
    QTemporaryDir start;
    const QDir dir(start.path());
    QVERIFY(
        placeSox(start.path(),
                 QStringLiteral("echo \"sox FAIL formats: can't open input file\" >&2\nexit 2")));
    const QString input = dir.filePath(QStringLiteral("voice.wav"));
    QVERIFY(writeFile(input, "RIFF"));

    TForm1 form;
    QVERIFY(createIn(form, start.path()));
    form.Edit1->setText(input);
    form.Edit2->setText(dir.filePath(QStringLiteral("ring.wav")));
    QVERIFY(showWindow(form));

    form.Button1->click();
    ConsoleWindow *console = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((console = form.Console()) && console->isVisible(), 20000);
    QVERIFY(QTest::qWaitForWindowExposed(console));
    QTRY_VERIFY_WITH_TIMEOUT(compositorShows(console->windowTitle()), 20000);
    QVERIFY(console->text().contains(QStringLiteral("can't open input file")));
}

WAVORIA_TEST_MAIN(TestWayland)

#include "tst_Wayland.moc"
