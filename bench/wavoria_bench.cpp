// SPDX-License-Identifier: GPL-3.0-or-later
// How long Convert takes against SoX run alone on the same files, and how long
// the program takes to show its window.

#include "ConsoleWindow.h"
#include "Unit1.h"
#include "conversion/SoxCommand.h"
#include "conversion/SoxConversion.h"
#include "vcl/TApplication.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Given as the only argument, makes the program time one start-up and print it.
constexpr char StartupArgument[] = "--time-startup";
constexpr int StartupRuns = 7;
constexpr int Rate = 16000;
constexpr int ExposeTimeoutMs = 10000;
constexpr int SettleMs = 100;

struct Input {
    const char *label;
    int seconds;
    int repetitions;
};

constexpr Input Inputs[] = {{"30 s", 30, 15}, {"10 min", 600, 7}};

[[noreturn]] void fail(const QString &message)
{
    std::fprintf(stderr, "wavoria_bench: %s\n", qPrintable(message));
    std::exit(EXIT_FAILURE);
}

double milliseconds(const QElapsedTimer &clock)
{
    return double(clock.nsecsElapsed()) / 1e6;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Shows a window and returns once it is exposed and has been painted: the
// expose event is handled in full before the loop sees the request to quit.
void showExposed(QWidget *window)
{
    QEventLoop loop;
    struct ExposeWatch : QObject {
        QEventLoop *loop = nullptr;
        QWidget *window = nullptr;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::Expose && watched == window->windowHandle())
                loop->quit();
            return false;
        }
    } watch;
    watch.loop = &loop;
    watch.window = window;
    qApp->installEventFilter(&watch);
    QTimer::singleShot(ExposeTimeoutMs, &loop, &QEventLoop::quit);
    window->show();
    loop.exec();
    qApp->removeEventFilter(&watch);
    if (!window->windowHandle() || !window->windowHandle()->isExposed())
        fail(QStringLiteral("the window was not exposed within %1 ms").arg(ExposeTimeoutMs));
}

// The child's side of a start-up measurement: what the program's main does up
// to the event loop, then the window shown, timed from before the application
// object exists.
int timeStartup(int argc, char *argv[])
{
    QElapsedTimer clock;
    clock.start();
    TApplication application(argc, argv);
    application.Initialize();
    application.SetTitle(QStringLiteral("Wavoria"));
    application.CreateForm(Form1);
    showExposed(Form1);
    std::printf("%.3f\n", milliseconds(clock));
    return EXIT_SUCCESS;
}

void runSox(const QString &sox, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // As the conversion runs SoX.
    process.setProcessEnvironment(SoxCommand::environment());
    process.start(sox, arguments, QIODevice::ReadOnly);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0)
        fail(QStringLiteral("%1 failed: %2\n%3")
                 .arg(SoxCommand::shellCommand(sox, arguments), process.errorString(),
                      QString::fromLocal8Bit(process.readAll())));
}

void requireOutput(const QString &output, const QString &what, const QString &messages)
{
    const QFileInfo file(output);
    if (!file.isFile() || file.size() == 0)
        fail(QStringLiteral("%1 wrote no output to %2\n%3").arg(what, output, messages));
}

// Removes the output, so that every run writes a new file, and then idles as
// between two clicks: the closed console goes and the file dialogs catch up
// with the folder's changes before the next run is timed.
void settle(const QString &output)
{
    QFile::remove(output);
    QEventLoop idle;
    QTimer::singleShot(SettleMs, &idle, &QEventLoop::quit);
    idle.exec();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

double timeConvert(const QString &input, const QString &output)
{
    Form1->Edit1->setText(input);
    Form1->Edit2->setText(output);
    QElapsedTimer clock;
    clock.start();
    Form1->Button1Click();
    const double elapsed = milliseconds(clock);
    // A failed run leaves its console open, with what SoX said.
    const auto *console = Form1->findChild<ConsoleWindow *>();
    requireOutput(output, QStringLiteral("Convert"), console ? console->text() : QString());
    settle(output);
    return elapsed;
}

double timeSox(const QString &sox, const QString &input, const QString &output)
{
    const QStringList arguments = SoxCommand::arguments(input, output, Rate);
    QElapsedTimer clock;
    clock.start();
    runSox(sox, arguments);
    const double elapsed = milliseconds(clock);
    requireOutput(output, SoxCommand::shellCommand(sox, arguments), QString());
    settle(output);
    return elapsed;
}

void benchConversions(const QString &sox)
{
    const QTemporaryDir directory;
    if (!directory.isValid())
        fail(QStringLiteral("no temporary directory: %1").arg(directory.errorString()));
    const QString convertOutput = directory.filePath(QStringLiteral("convert.wav"));
    const QString soxOutput = directory.filePath(QStringLiteral("sox.wav"));
    // The fields are filled only through the dialogs, which then show, and
    // watch, the folder of the files.
    Form1->OpenDialog1->setDirectory(directory.path());
    Form1->SaveDialog1->setDirectory(directory.path());

    std::printf("Convert against %s alone, %d Hz, stereo 44.1 kHz 16-bit sine input\n",
                qPrintable(sox), Rate);
    std::printf("%-8s %5s %12s %12s %8s %11s %15s\n", "input", "pairs", "Convert ms", "SoX ms",
                "ratio", "pair ratio", "pair range");
    for (const Input &input : Inputs) {
        const QString path = directory.filePath(QStringLiteral("in-%1.wav").arg(input.seconds));
        runSox(sox, {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"),
                     QStringLiteral("-c"), QStringLiteral("2"), QStringLiteral("-b"),
                     QStringLiteral("16"), path, QStringLiteral("synth"),
                     QString::number(input.seconds), QStringLiteral("sine"), QStringLiteral("440"),
                     QStringLiteral("sine"), QStringLiteral("660")});

        // The first pair fills caches and is not counted.
        timeConvert(path, convertOutput);
        timeSox(sox, path, soxOutput);
        std::vector<double> convert;
        std::vector<double> bare;
        std::vector<double> ratios;
        for (int i = 0; i < input.repetitions; ++i) {
            convert.push_back(timeConvert(path, convertOutput));
            bare.push_back(timeSox(sox, path, soxOutput));
            ratios.push_back(convert.back() / bare.back());
        }
        QFile::remove(path);

        const double convertMedian = median(convert);
        const double bareMedian = median(bare);
        const auto [lowest, highest] = std::minmax_element(ratios.begin(), ratios.end());
        std::printf("%-8s %5d %12.1f %12.1f %8.4f %11.4f %7.4f-%.4f\n", input.label,
                    input.repetitions, convertMedian, bareMedian, convertMedian / bareMedian,
                    median(ratios), *lowest, *highest);
        std::fflush(stdout);
    }
}

void benchStartup()
{
    std::vector<double> fromSpawn;
    std::vector<double> inProcess;
    for (int i = 0; i < StartupRuns; ++i) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QElapsedTimer clock;
        clock.start();
        child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(StartupArgument)},
                    QIODevice::ReadOnly);
        if (!child.waitForStarted(-1))
            fail(QStringLiteral("the start-up child did not start: %1").arg(child.errorString()));
        while (!child.canReadLine() && child.waitForReadyRead(-1)) {
        }
        const double elapsed = milliseconds(clock);
        bool ok = false;
        const double reported = child.readLine().trimmed().toDouble(&ok);
        child.waitForFinished(-1);
        if (!ok || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
            fail(QStringLiteral("the start-up child failed with exit status %1")
                     .arg(child.exitCode()));
        fromSpawn.push_back(elapsed);
        inProcess.push_back(reported);
    }
    std::printf("\nStart-up to the main window exposed, median of %d runs\n", StartupRuns);
    std::printf("  from process start:          %8.1f ms\n", median(fromSpawn));
    std::printf("  from the application object: %8.1f ms\n", median(inProcess));
}

} // namespace

int main(int argc, char *argv[])
{
    // Runs without a display; a platform given explicitly is kept.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc == 2 && std::strcmp(argv[1], StartupArgument) == 0)
        return timeStartup(argc, argv);

    TApplication application(argc, argv);
    application.Initialize();
    application.SetTitle(QStringLiteral("Wavoria"));
    application.CreateForm(Form1);
    showExposed(Form1);
    Form1->RadioButton2->setChecked(true);

    const QString sox = SoxCommand::findSox(StartDir);
    if (sox.isEmpty())
        fail(QStringLiteral("no sox in %1 or along PATH").arg(StartDir));
    benchConversions(sox);
    benchStartup();
    return EXIT_SUCCESS;
}
