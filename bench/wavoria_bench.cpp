// SPDX-License-Identifier: GPL-3.0-or-later
// The program's start-up and idle memory against a plain Qt window with the
// same controls, and Convert against SoX run alone on the same files: how long
// a whole run takes, what it adds before and after SoX, and how long the
// window's event loop stalls meanwhile; and Convert beside many files against
// Convert into an empty folder.

#include "ChildReport.h"
#include "ConsoleWindow.h"
#include "Unit1.h"
#include "conversion/SoxCommand.h"
#include "conversion/SoxConversion.h"
#include "vcl/TApplication.h"

#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include <sys/resource.h>

namespace {

// Given as the first argument, makes the bench be the program for one start-up.
constexpr char ProgramArgument[] = "--program-child";
constexpr char FloorExecutable[] = "wavoria_bench_floor";
// Launches of each, after one pair that fills the caches and is not counted:
// many that end at once for the start-up, whose launches vary by tens of
// percent, and a few that idle for the memory, which hardly varies.
constexpr int StartupLaunches = 200;
constexpr int MemoryLaunches = 10;
constexpr int ChildTimeoutMs = 30000;
constexpr int Rate = 16000;
constexpr int ExposeTimeoutMs = 10000;
constexpr int SettleMs = 100;
constexpr int DialogPollMs = 10;

constexpr double StartupAim = 1.05;
constexpr double MemoryAim = 1.05;
constexpr double GapAimMs = 16;

struct Input {
    const char *label;
    int seconds;
    int pairs;
    double aim;
    // The event loop is watched on the long runs only: the watch wakes the
    // program every millisecond, which the short runs would feel the most.
    bool watchGaps;
};

constexpr Input Inputs[] = {{"30 s", 30, 15, 1.02, false}, {"10 min", 600, 7, 1.01, true}};

[[noreturn]] void fail(const QString &message)
{
    std::fprintf(stderr, "wavoria_bench: %s\n", qPrintable(message));
    std::exit(EXIT_FAILURE);
}

double milliseconds(qint64 nanoseconds)
{
    return double(nanoseconds) / 1e6;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

const char *verdict(double value, double aim)
{
    return value <= aim ? "met" : "MISSED";
}

// The program's main up to its event loop, as it runs it, with the report of
// its window's first expose and of its memory after a second of idling.
int programChild(int argc, char *argv[])
{
    TApplication application(argc, argv);
    try {
        application.Initialize();
        application.CreateForm(Form1);
        ChildReport::reportWhenShown(Form1);
        application.Run();
    } catch (const std::exception &error) {
        application.ShowException(error);
    }
    return 0;
}

// -- Start-up and idle memory -------------------------------------------------

struct Launch {
    double startupMs;
    double pssKb;
    double rssKb;
};

Launch launch(const QString &program, const QStringList &arguments)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const qint64 spawned = ChildReport::monotonicNs();
    child.start(program, arguments, QIODevice::ReadOnly);
    if (!child.waitForFinished(ChildTimeoutMs) || child.exitStatus() != QProcess::NormalExit
        || child.exitCode() != 0)
        fail(QStringLiteral("%1 failed: %2, exit status %3")
                 .arg(program, child.errorString())
                 .arg(child.exitCode()));
    const QList<QByteArray> words = child.readAllStandardOutput().simplified().split(' ');
    if (words.size() != 6 || words.at(0) != "exposed")
        fail(QStringLiteral("%1 reported no start-up").arg(program));
    return {milliseconds(words.at(1).toLongLong() - spawned), words.at(3).toDouble(),
            words.at(5).toDouble()};
}

struct Figures {
    std::vector<double> startup, pss, rss;

    void add(const Launch &launch)
    {
        startup.push_back(launch.startupMs);
        pss.push_back(launch.pssKb);
        rss.push_back(launch.rssKb);
    }
};

void printRow(const char *what, const char *unit, const std::vector<double> &program,
              const std::vector<double> &floor, double aim)
{
    const double ratio = median(program) / median(floor);
    if (aim > 0)
        std::printf("  %-22s %10.1f %10.1f %3s %8.3f  aim <= %.2f  %s\n", what, median(program),
                    median(floor), unit, ratio, aim, verdict(ratio, aim));
    else
        std::printf("  %-22s %10.1f %10.1f %3s %8.3f\n", what, median(program), median(floor), unit,
                    ratio);
}

void benchStartup()
{
    const QString self = QCoreApplication::applicationFilePath();
    const QStringList programArguments{QString::fromLatin1(ProgramArgument)};
    const QString floor =
        QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(FloorExecutable);
    if (!QFileInfo(floor).isExecutable())
        fail(QStringLiteral("no floor program at %1").arg(floor));

    // The first pair only fills the caches; then the two alternate, each going
    // first in every other pair, so that neither always starts on the heels
    // of the other.
    const auto alternate = [&](int launches, const QStringList &extra, Figures &program,
                               Figures &plain) {
        for (int i = 0; i < launches; ++i) {
            if (i % 2) {
                plain.add(launch(floor, extra));
                program.add(launch(self, programArguments + extra));
            } else {
                program.add(launch(self, programArguments + extra));
                plain.add(launch(floor, extra));
            }
        }
    };
    launch(self, programArguments);
    launch(floor, {});
    Figures program;
    Figures plain;
    alternate(StartupLaunches, {}, program, plain);
    Figures idleProgram;
    Figures idlePlain;
    alternate(MemoryLaunches, {QString::fromLatin1(ChildReport::IdleArgument)}, idleProgram,
              idlePlain);

    std::printf("Start-up and idle memory against a plain Qt window (%s), medians of %d "
                "launches each, and of %d for the memory\n",
                qPrintable(qEnvironmentVariable("QT_QPA_PLATFORM")), StartupLaunches,
                MemoryLaunches);
    // Both are fresh processes: the program is this binary run as the
    // program's main (the same libraries as wavoria), the floor is linked
    // against Qt Widgets alone. PSS shares libraries out among every process
    // that maps them, this one included, so only RSS compares across runs.
    std::printf("  program: %s %s; floor: %s\n", qPrintable(QFileInfo(self).fileName()),
                ProgramArgument, FloorExecutable);
    std::printf("  %-22s %10s %10s %3s %8s\n", "", "program", "floor", "", "ratio");
    printRow("spawn to first expose", "ms", program.startup, plain.startup, StartupAim);
    printRow("RSS after 1 s idle", "kB", idleProgram.rss, idlePlain.rss, MemoryAim);
    printRow("PSS after 1 s idle", "kB", idleProgram.pss, idlePlain.pss, 0);
    const auto [fastest, slowest] =
        std::minmax_element(program.startup.begin(), program.startup.end());
    const auto [floorFastest, floorSlowest] =
        std::minmax_element(plain.startup.begin(), plain.startup.end());
    std::printf("  start-up ranges: program %.1f-%.1f ms, floor %.1f-%.1f ms\n\n", *fastest,
                *slowest, *floorFastest, *floorSlowest);
    std::fflush(stdout);
}

// -- Convert against SoX --------------------------------------------------------

// Shows a window and returns once it is exposed.
void showExposed(QWidget *window)
{
    window->show();
    QElapsedTimer waited;
    waited.start();
    while (!(window->windowHandle() && window->windowHandle()->isExposed())) {
        if (waited.elapsed() > ExposeTimeoutMs)
            fail(QStringLiteral("the window was not exposed within %1 ms").arg(ExposeTimeoutMs));
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    }
}

// Clicks a field as the user does and answers the file dialog it opens with
// the path, as the user picks a file.
void chooseThroughDialog(void (TForm1::*click)(), const QString &path)
{
    bool answered = false;
    QTimer poll;
    poll.setInterval(DialogPollMs);
    QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        dialog->selectFile(path);
        // selectFile() leaves the name field alone while it has the focus, as
        // it has in an active dialog; the user types the name there instead.
        if (dialog->selectedFiles() != QStringList{path}) {
            auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            if (!name)
                fail(QStringLiteral("the file dialog has no name field"));
            name->setText(path);
        }
        static_cast<QDialog *>(dialog)->accept();
        answered = true;
        poll.stop();
    });
    poll.start();
    (Form1->*click)();
    if (!answered)
        fail(QStringLiteral("no file dialog came up for %1").arg(path));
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
// between two clicks: the closed console and the finished conversion go, and
// the file dialogs catch up with the folder's changes before the next run.
void settle(const QString &output)
{
    QFile::remove(output);
    QEventLoop idle;
    QTimer::singleShot(SettleMs, &idle, &QEventLoop::quit);
    idle.exec();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

struct ConvertRun {
    double totalMs;
    double toSoxStartMs;
    double afterSoxEndMs;
    double longestGapMs;
};

// One whole run, from the click until the conversion has finished, with the
// target renamed into place.
ConvertRun timeConvert(const QString &output, bool watchGaps)
{
    QEventLoop loop;
    QElapsedTimer clock;
    qint64 soxStarted = -1;
    qint64 soxEnded = -1;
    qint64 finished = -1;
    SoxConversion::Outcome outcome = SoxConversion::Outcome::Failed;

    // Every tick measures the time since the one before, or since the click.
    qint64 lastTick = 0;
    qint64 longestGap = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, &loop, [&] {
        const qint64 now = clock.nsecsElapsed();
        longestGap = std::max(longestGap, now - lastTick);
        lastTick = now;
    });
    if (watchGaps)
        ticker.start();

    clock.start();
    Form1->Button1Click();
    const QList<SoxConversion *> conversions = Form1->findChildren<SoxConversion *>();
    if (conversions.size() != 1 || !Form1->Converting())
        fail(QStringLiteral("Convert started no conversion"));
    SoxConversion *conversion = conversions.constFirst();
    QObject::connect(conversion, &SoxConversion::soxStarted, &loop,
                     [&] { soxStarted = clock.nsecsElapsed(); });
    QObject::connect(conversion, &SoxConversion::soxEnded, &loop,
                     [&] { soxEnded = clock.nsecsElapsed(); });
    QObject::connect(conversion, &SoxConversion::finished, &loop,
                     [&](const ConversionResult &result) {
                         finished = clock.nsecsElapsed();
                         outcome = result.outcome;
                         loop.quit();
                     });
    loop.exec();
    ticker.stop();
    longestGap = std::max(longestGap, finished - lastTick);

    ConsoleWindow *console = Form1->Console();
    const QString messages = console ? console->text() : QString();
    if (!SoxConversion::succeeded(outcome))
        fail(QStringLiteral("Convert failed:\n%1").arg(messages));
    if (soxStarted < 0 || soxEnded < 0)
        fail(QStringLiteral("the conversion did not report SoX's start and end"));
    requireOutput(output, QStringLiteral("Convert"), messages);
    // The console says how the run ended just after this; the user closes it
    // rather than wait for a success to go by itself.
    if (console) {
        const QList<QPushButton *> buttons = console->findChildren<QPushButton *>();
        if (buttons.size() != 1)
            fail(QStringLiteral("the console has no one button to close it"));
        buttons.constFirst()->click();
    }
    settle(output);
    return {milliseconds(finished), milliseconds(soxStarted), milliseconds(finished - soxEnded),
            milliseconds(longestGap)};
}

double timeSox(const QString &sox, const QString &input, const QString &output)
{
    const QStringList arguments = SoxCommand::arguments(input, output, Rate);
    QElapsedTimer clock;
    clock.start();
    runSox(sox, arguments);
    const double elapsed = milliseconds(clock.nsecsElapsed());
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

    std::printf("Convert against %s alone, %d Hz, stereo 44.1 kHz 16-bit sine input;\n"
                "from the click until finished, target renamed; medians\n",
                qPrintable(sox), Rate);
    std::printf("%-8s %5s %11s %11s %7s %12s %11s %15s\n", "input", "pairs", "Convert ms", "SoX ms",
                "ratio", "aim", "pair ratio", "pair range");
    struct Overhead {
        const char *label;
        double toSoxStart, afterSoxEnd;
    };
    std::vector<Overhead> overheads;
    double longestGap = -1;
    double medianGap = -1;
    for (const Input &input : Inputs) {
        const QString path = directory.filePath(QStringLiteral("in-%1.wav").arg(input.seconds));
        runSox(sox, {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"),
                     QStringLiteral("-c"), QStringLiteral("2"), QStringLiteral("-b"),
                     QStringLiteral("16"), path, QStringLiteral("synth"),
                     QString::number(input.seconds), QStringLiteral("sine"), QStringLiteral("440"),
                     QStringLiteral("sine"), QStringLiteral("660")});
        chooseThroughDialog(&TForm1::Edit1Click, path);
        chooseThroughDialog(&TForm1::Edit2Click, convertOutput);
        if (Form1->Edit1->text() != path || Form1->Edit2->text() != convertOutput)
            fail(QStringLiteral("the dialogs filled in %1 and %2")
                     .arg(Form1->Edit1->text(), Form1->Edit2->text()));

        // The first pair fills caches and is not counted.
        timeConvert(convertOutput, input.watchGaps);
        timeSox(sox, path, soxOutput);
        std::vector<double> convert, bare, ratios, toSoxStart, afterSoxEnd, gaps;
        for (int i = 0; i < input.pairs; ++i) {
            const ConvertRun run = timeConvert(convertOutput, input.watchGaps);
            convert.push_back(run.totalMs);
            toSoxStart.push_back(run.toSoxStartMs);
            afterSoxEnd.push_back(run.afterSoxEndMs);
            gaps.push_back(run.longestGapMs);
            bare.push_back(timeSox(sox, path, soxOutput));
            ratios.push_back(convert.back() / bare.back());
        }
        QFile::remove(path);

        const double ratio = median(convert) / median(bare);
        const auto [lowest, highest] = std::minmax_element(ratios.begin(), ratios.end());
        std::printf("%-8s %5d %11.1f %11.1f %7.4f  <= %.2f %-6s %11.4f %7.4f-%.4f\n", input.label,
                    input.pairs, median(convert), median(bare), ratio, input.aim,
                    verdict(ratio, input.aim), median(ratios), *lowest, *highest);
        std::fflush(stdout);
        overheads.push_back({input.label, median(toSoxStart), median(afterSoxEnd)});
        if (input.watchGaps) {
            longestGap = *std::max_element(gaps.begin(), gaps.end());
            medianGap = median(gaps);
        }
    }

    std::printf("\nTime Convert adds outside SoX, medians\n");
    std::printf("%-8s %20s %20s\n", "input", "click->soxStarted ms", "soxEnded->finished ms");
    for (const Overhead &overhead : overheads)
        std::printf("%-8s %20.2f %20.2f\n", overhead.label, overhead.toSoxStart,
                    overhead.afterSoxEnd);
    if (longestGap >= 0)
        std::printf("\nLongest event-loop gap during the 10 min runs (1 ms precise timer, click "
                    "to finished):\n  %.2f ms (max over runs; median of the runs' longest %.2f "
                    "ms)  aim <= %.0f ms  %s\n",
                    longestGap, medianGap, GapAimMs, verdict(longestGap, GapAimMs));
    std::fflush(stdout);
}

// -- SoX's output flood -------------------------------------------------------

// A stand-in sox runs the real one on a 10-minute input and, beside it, prints
// 100 MB into its output, or the same to /dev/null: what reading it costs the
// program shows as the difference.
constexpr int FloodInputSeconds = 600;
constexpr int FloodPairs = 7;
constexpr double FloodAim = 1.05;
constexpr double FloodMemoryAimKb = 4096;

struct Flood {
    const char *label;
    const char *commands;
};

constexpr Flood Floods[] = {
    {"one 100 MB line", "head -c 100000000 /dev/zero | tr '\\0' x; echo"},
    {"100 MB in lines",
     "yes '/usr/bin/sox INFO flood: one of the many lines a verbose SoX may print' "
     "| head -c 100000000"}};

struct FloodRun {
    double totalMs;
    double cpuMs;
    double peakKb;
    double longestGapMs;
};

double cpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval &time) {
        return time.tv_sec * 1e3 + time.tv_usec / 1e3;
    };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// One Convert, with the peak of the program's memory counted afresh from its start.
FloodRun timeFloodedConvert(const QString &output)
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    // 5 sets the peak resident size back to the present one.
    if (!clearRefs.open(QIODevice::WriteOnly) || clearRefs.write("5") != 1)
        fail(QStringLiteral("cannot reset the peak memory: %1").arg(clearRefs.errorString()));
    clearRefs.close();
    const double cpuBefore = cpuMs();
    const ConvertRun run = timeConvert(output, true);
    return {run.totalMs, cpuMs() - cpuBefore,
            double(ChildReport::procField("/proc/self/status", "VmHWM:")), run.longestGapMs};
}

void benchOutputFlood(const QString &sox)
{
    const QTemporaryDir directory;
    if (!directory.isValid())
        fail(QStringLiteral("no temporary directory: %1").arg(directory.errorString()));
    const QString input = directory.filePath(QStringLiteral("in.wav"));
    const QString output = directory.filePath(QStringLiteral("convert.wav"));
    runSox(sox,
           {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"),
            QStringLiteral("-c"), QStringLiteral("2"), QStringLiteral("-b"), QStringLiteral("16"),
            input, QStringLiteral("synth"), QString::number(FloodInputSeconds),
            QStringLiteral("sine"), QStringLiteral("440")});
    chooseThroughDialog(&TForm1::Edit1Click, input);
    chooseThroughDialog(&TForm1::Edit2Click, output);

    // Found along PATH, which the program reads at each Convert.
    const QByteArray path = qgetenv("PATH");
    const auto standIn = [&](const char *name, const Flood &flood, bool quiet) {
        const QString folder = directory.filePath(QString::fromLatin1(name));
        const QString script = QDir(folder).filePath(QStringLiteral("sox"));
        QFile file(script);
        if (!QDir().mkpath(folder) || !file.open(QIODevice::WriteOnly))
            fail(QStringLiteral("cannot write %1").arg(script));
        file.write("#!/bin/sh\n{ " + QByteArray(flood.commands) + "; }"
                   + (quiet ? " > /dev/null" : "") + " &\n'" + QFile::encodeName(sox)
                   + "' \"$@\"\nstatus=$?\nwait\nexit $status\n");
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return [folder, script, path] {
            qputenv("PATH", QFile::encodeName(folder) + ':' + path);
            if (SoxCommand::findSox(StartDir) != script)
                fail(QStringLiteral("Convert would not run %1").arg(script));
        };
    };

    std::printf("\nSoX's output: a stand-in sox prints 100 MB beside the real one converting a "
                "%d s input,\nagainst the same stand-in printing to /dev/null; medians of %d "
                "pairs, and the longest\nevent-loop gap of any run, printing and quiet\n",
                FloodInputSeconds, FloodPairs);
    std::printf("%-16s %10s %10s %7s %11s %8s %13s %11s %8s %8s\n", "", "printed ms", "quiet ms",
                "ratio", "aim", "+CPU ms", "+peak RSS kB", "aim", "gap ms", "quiet");
    for (const Flood &flood : Floods) {
        const auto printing = standIn("printing", flood, false);
        const auto quiet = standIn("quiet", flood, true);
        // The first pair fills caches and is not counted.
        printing();
        timeFloodedConvert(output);
        quiet();
        timeFloodedConvert(output);
        std::vector<double> printedMs, quietMs, printedCpu, quietCpu, printedPeak, quietPeak;
        double printedGap = 0;
        double quietGap = 0;
        for (int i = 0; i < FloodPairs; ++i) {
            printing();
            const FloodRun loud = timeFloodedConvert(output);
            quiet();
            const FloodRun still = timeFloodedConvert(output);
            printedMs.push_back(loud.totalMs);
            quietMs.push_back(still.totalMs);
            printedCpu.push_back(loud.cpuMs);
            quietCpu.push_back(still.cpuMs);
            printedPeak.push_back(loud.peakKb);
            quietPeak.push_back(still.peakKb);
            printedGap = std::max(printedGap, loud.longestGapMs);
            quietGap = std::max(quietGap, still.longestGapMs);
        }
        const double ratio = median(printedMs) / median(quietMs);
        const double addedKb = median(printedPeak) - median(quietPeak);
        std::printf(
            "%-16s %10.1f %10.1f %7.4f  <= %.2f %-6s %8.1f %13.0f  <= %.0f %-6s %8.2f %8.2f\n",
            flood.label, median(printedMs), median(quietMs), ratio, FloodAim,
            verdict(ratio, FloodAim), median(printedCpu) - median(quietCpu), addedKb,
            FloodMemoryAimKb, verdict(addedKb, FloodMemoryAimKb), printedGap, quietGap);
        std::fflush(stdout);
    }
    qputenv("PATH", path);
}

// -- Convert beside a full folder ---------------------------------------------

// A phone card's or a download folder's worth of other files beside the
// output, against none, with a short input, so that what the folder costs
// each Convert is not hidden behind SoX's own time.
constexpr int CrowdFiles = 20000;
constexpr int CrowdConverts = 10;
constexpr char CrowdInputSeconds[] = "0.5";
constexpr double CrowdTimeAim = 1.05;
constexpr double CrowdCpuAimMs = 5;

struct FolderRuns {
    std::vector<double> finishedMs, idleMs, cpuMs;
};

// Names the output in the folder through the Save dialog, as the user does
// before converting, then converts into it. Each Convert is timed from the
// click until finished, and until the program has idled after it (what the
// folder's changes set off runs then, and delays the idling), with the
// program's CPU time over the latter.
FolderRuns convertInto(const QString &folder)
{
    const QString output = QDir(folder).filePath(QStringLiteral("ring.wav"));
    chooseThroughDialog(&TForm1::Edit2Click, output);
    if (Form1->Edit2->text() != output)
        fail(QStringLiteral("the Save dialog filled in %1").arg(Form1->Edit2->text()));
    // The first fills caches and is not counted.
    timeConvert(output, false);
    FolderRuns runs;
    for (int i = 0; i < CrowdConverts; ++i) {
        QElapsedTimer clock;
        clock.start();
        const double cpuBefore = cpuMs();
        runs.finishedMs.push_back(timeConvert(output, false).totalMs);
        runs.cpuMs.push_back(cpuMs() - cpuBefore);
        runs.idleMs.push_back(milliseconds(clock.nsecsElapsed()));
    }
    return runs;
}

void benchCrowdedFolder(const QString &sox)
{
    const QTemporaryDir inputs;
    const QTemporaryDir empty;
    const QTemporaryDir crowded;
    for (const QTemporaryDir *directory : {&inputs, &empty, &crowded}) {
        if (!directory->isValid())
            fail(QStringLiteral("no temporary directory: %1").arg(directory->errorString()));
    }
    for (int i = 0; i < CrowdFiles; ++i) {
        QFile other(
            crowded.filePath(QStringLiteral("other-%1.wav").arg(i, 5, 10, QLatin1Char('0'))));
        if (!other.open(QIODevice::WriteOnly))
            fail(QStringLiteral("cannot create %1: %2").arg(other.fileName(), other.errorString()));
    }
    const QString input = inputs.filePath(QStringLiteral("in.wav"));
    runSox(sox,
           {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"),
            QStringLiteral("-c"), QStringLiteral("2"), QStringLiteral("-b"), QStringLiteral("16"),
            input, QStringLiteral("synth"), QString::fromLatin1(CrowdInputSeconds),
            QStringLiteral("sine"), QStringLiteral("440")});
    chooseThroughDialog(&TForm1::Edit1Click, input);

    const FolderRuns alone = convertInto(empty.path());
    const FolderRuns beside = convertInto(crowded.path());

    std::printf("\nConvert beside %d other files against an empty folder, %s s input, %d Hz,\n"
                "the output named through the Save dialog first; medians of %d Converts\n",
                CrowdFiles, CrowdInputSeconds, Rate, CrowdConverts);
    std::printf("  %-28s %8s %8s %8s\n", "", "empty", "crowded", "ratio");
    const auto wallRow = [](const char *what, const std::vector<double> &empty,
                            const std::vector<double> &full) {
        const double ratio = median(full) / median(empty);
        std::printf("  %-28s %8.1f %8.1f %8.3f  aim <= %.2f  %s\n", what, median(empty),
                    median(full), ratio, CrowdTimeAim, verdict(ratio, CrowdTimeAim));
    };
    wallRow("click to finished, ms", alone.finishedMs, beside.finishedMs);
    wallRow("click to idle again, ms", alone.idleMs, beside.idleMs);
    const double extraCpu = median(beside.cpuMs) - median(alone.cpuMs);
    std::printf("  %-28s %8.1f %8.1f %8.3f  aim <= +%.0f ms: %+.1f ms  %s\n",
                "CPU, click to idle again, ms", median(alone.cpuMs), median(beside.cpuMs),
                median(beside.cpuMs) / median(alone.cpuMs), CrowdCpuAimMs, extraCpu,
                verdict(extraCpu, CrowdCpuAimMs));
    std::printf("  (idle again: finished, then %d ms without work to do)\n", SettleMs);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    // Runs without a display; a platform given explicitly is kept. The
    // children inherit the choice.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Outside a desktop session (as root) there is no runtime directory, and
    // Qt would warn of it in every launch; a private one stands in, for the
    // children too.
    std::optional<QTemporaryDir> runtime;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") && runtime.emplace().isValid())
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime->path()));
    if (argc >= 2 && std::strcmp(argv[1], ProgramArgument) == 0)
        return programChild(argc, argv);
    // One part alone, by name; all without an argument.
    const auto part = [argc, argv](const char *name) {
        return argc == 1 || (argc == 2 && std::strcmp(argv[1], name) == 0);
    };
    const bool startup = part("startup");
    const bool convert = part("convert");
    const bool flood = part("flood");
    const bool folder = part("folder");
    if (!startup && !convert && !flood && !folder) {
        std::fprintf(stderr, "usage: %s [startup | convert | flood | folder]\n", argv[0]);
        return EXIT_FAILURE;
    }

    TApplication application(argc, argv);
    application.Initialize();
    // Measured first, while this process is still idle and has no window.
    if (startup)
        benchStartup();
    if (!convert && !flood && !folder)
        return EXIT_SUCCESS;

    application.CreateForm(Form1);
    showExposed(Form1);
    const QString sox = SoxCommand::findSox(StartDir);
    if (sox.isEmpty())
        fail(QStringLiteral("no sox in %1 or along PATH").arg(StartDir));
    if (convert)
        benchConversions(sox);
    if (flood)
        benchOutputFlood(sox);
    if (folder)
        benchCrowdedFolder(sox);
    return EXIT_SUCCESS;
}
