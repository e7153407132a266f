// SPDX-License-Identifier: GPL-3.0-or-later
#include "ConsoleWindow.h"
#include "FormTestSupport.h"
#include "Unit1.h"

#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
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

} // namespace

// The program on a Wayland compositor of its own, without X.
class TestWayland : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void programShowsItsWindow();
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
