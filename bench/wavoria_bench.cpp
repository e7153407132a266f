// SPDX-License-Identifier: GPL-3.0-or-later
// The program's start-up and idle memory against plain Qt windows with the
// same controls, and Convert against SoX run alone on the same files: how long
// a whole run takes, also set against each run's own SoX CPU time, what it
// adds before and after SoX, what the window spends while SoX runs, and how
// long the window's event loop stalls meanwhile; Convert beside SoX's output
// flooding, beside many files against an empty folder, and the bytes it writes
// into a target with other links; and the WAV header reader on a file of
// millions of chunks.

#include "ChildReport.h"
#include "ConsoleWindow.h"
#include "Unit1.h"
#include "Wavoria.h"
#include "conversion/SoxCommand.h"
#include "conversion/SoxConversion.h"
#include "conversion/WavFormat.h"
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
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <iterator>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Given as the first argument, makes the bench be the program for one start-up.
constexpr char ProgramArgument[] = "--program-child";
// Followed by an input and an output: makes the bench a fresh run of the
// program that converts the one into the other twice.
constexpr char ConvertArgument[] = "--convert-child";
constexpr char FloorExecutable[] = "wavoria_bench_floor";
// Launches of each, after one round that fills the caches and is not counted:
// many that end at once for the start-up, whose launches vary by tens of
// percent, and fewer that idle for the memory, which hardly varies.
constexpr int StartupLaunches = 200;
constexpr int MemoryLaunches = 30;
constexpr int ChildTimeoutMs = 30000;
constexpr int ExposeTimeoutMs = 10000;
constexpr int SettleMs = 100;
constexpr int DialogPollMs = 10;

constexpr double StartupAim = 1.05;
constexpr double MemoryAim = 1.05;
constexpr double GapAimMs = 16;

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

// A median with its range, as "1.234 [1.100-1.400]", in a field of the width.
QByteArray spread(const std::vector<double> &values, int decimals, int width = 0)
{
    const auto [lowest, highest] = std::minmax_element(values.begin(), values.end());
    const QString text = QStringLiteral("%1 [%2-%3]")
                             .arg(median(values), 0, 'f', decimals)
                             .arg(values.empty() ? 0 : *lowest, 0, 'f', decimals)
                             .arg(values.empty() ? 0 : *highest, 0, 'f', decimals);
    return text.leftJustified(width).toLatin1();
}

const char *verdict(double value, double aim)
{
    return value <= aim ? "met" : "MISSED";
}

double clockMs(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// The CPU time of this process, all its threads, and of the window's thread
// alone, which must be the calling one.
double processCpuMs()
{
    return clockMs(CLOCK_PROCESS_CPUTIME_ID);
}

double windowCpuMs()
{
    return clockMs(CLOCK_THREAD_CPUTIME_ID);
}

// The CPU time of the children that have ended and been waited for: SoX,
// once its run is over.
double childrenCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    const auto ms = [](const timeval &time) {
        return time.tv_sec * 1e3 + time.tv_usec / 1e3;
    };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// What this process, and the children it has waited for, wrote: the bytes
// sent towards the drive, and the bytes handed to write calls of any kind.
struct Written {
    qint64 storage = 0;
    qint64 handed = 0;

    Written operator-(const Written &earlier) const
    {
        return {storage - earlier.storage, handed - earlier.handed};
    }
};

Written written()
{
    const qint64 storage = ChildReport::procField("/proc/self/io", "write_bytes:");
    const qint64 handed = ChildReport::procField("/proc/self/io", "wchar:");
    if (storage < 0 || handed < 0)
        fail(QStringLiteral("this system does not count the bytes a process writes"));
    return {storage, handed};
}

void selectRate(int rate)
{
    (rate == 8000 ? Form1->RadioButton1 : Form1->RadioButton2)->setChecked(true);
}

// The program's main up to its event loop, as it runs it, with the report of
// its window's first expose and of its memory after a second of idling.
int programChild(int argc, char *argv[])
{
    if (!Wavoria::PrepareStart())
        return 1;
    TApplication application(argc, argv);
    try {
        application.Initialize();
        Wavoria::Identify(application);
        application.SetTitle(QStringLiteral("Wavoria"));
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

std::vector<double> pairRatios(const std::vector<double> &program, const std::vector<double> &floor)
{
    std::vector<double> ratios;
    for (size_t i = 0; i < program.size() && i < floor.size(); ++i)
        ratios.push_back(program[i] / floor[i]);
    return ratios;
}

void printRow(const char *what, const std::vector<double> &program,
              const std::vector<double> &floor, double aim)
{
    const double ratio = median(program) / median(floor);
    std::printf("    %-26s %9.1f %9.1f %7.3f  %s", what, median(program), median(floor), ratio,
                spread(pairRatios(program, floor), 3, 22).constData());
    if (aim > 0)
        std::printf("  <= %.2f  %s", aim, verdict(ratio, aim));
    std::printf("\n");
}

void benchStartup()
{
    const QString self = QCoreApplication::applicationFilePath();
    const QStringList programArguments{QString::fromLatin1(ProgramArgument)};
    const QString floor =
        QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(FloorExecutable);
    if (!QFileInfo(floor).isExecutable())
        fail(QStringLiteral("no floor program at %1").arg(floor));
    const QStringList defaultFont{QString::fromLatin1(ChildReport::DefaultFontArgument)};

    // The program and the two floors take turns, each going first in every
    // third round, so that none always starts on the heels of another.
    struct Contender {
        QString executable;
        QStringList arguments;
        Figures figures;
    };
    const auto alternate = [](int rounds, const QStringList &extra, Contender *contenders,
                              int count) {
        for (int i = 0; i < rounds; ++i) {
            for (int j = 0; j < count; ++j) {
                Contender &next = contenders[(i + j) % count];
                next.figures.add(launch(next.executable, next.arguments + extra));
            }
        }
    };
    Contender startup[] = {{self, programArguments, {}}, {floor, {}, {}}, {floor, defaultFont, {}}};
    Contender idle[] = {{self, programArguments, {}}, {floor, {}, {}}, {floor, defaultFont, {}}};
    // The first round only fills the caches.
    for (const Contender &contender : startup)
        launch(contender.executable, contender.arguments);
    alternate(StartupLaunches, {}, startup, 3);
    alternate(MemoryLaunches, {QString::fromLatin1(ChildReport::IdleArgument)}, idle, 3);

    std::printf("Start-up and idle memory against a plain Qt window with the same controls (%s):\n"
                "the program and two floors in turns, %d launches each to the first expose and %d "
                "that\nidle for the memory; medians, and the ratios of the launches of one round "
                "[range]\n",
                qPrintable(qEnvironmentVariable("QT_QPA_PLATFORM")), StartupLaunches,
                MemoryLaunches);
    // All are fresh processes: the program is this binary run as the
    // program's main (the same libraries as wavoria), the floor is linked
    // against Qt Widgets alone. PSS shares libraries out among every process
    // that maps them, this one included; RSS compares across runs too.
    std::printf("  program: %s %s; floors: %s, and\n  %s %s\n",
                qPrintable(QFileInfo(self).fileName()), ProgramArgument, FloorExecutable,
                FloorExecutable, ChildReport::DefaultFontArgument);
    std::printf("    %-26s %9s %9s %7s  %-22s  %s\n", "", "program", "floor", "ratio",
                "round ratio [range]", "aim");
    const Figures &program = startup[0].figures;
    std::printf("  floor in the toolkit's default font\n");
    printRow("spawn to first expose, ms", program.startup, startup[2].figures.startup, StartupAim);
    printRow("PSS after 1 s idle, kB", idle[0].figures.pss, idle[2].figures.pss, MemoryAim);
    printRow("RSS after 1 s idle, kB", idle[0].figures.rss, idle[2].figures.rss, 0);
    std::printf("  floor in the program's fonts\n");
    printRow("spawn to first expose, ms", program.startup, startup[1].figures.startup, StartupAim);
    printRow("PSS after 1 s idle, kB", idle[0].figures.pss, idle[1].figures.pss, MemoryAim);
    printRow("RSS after 1 s idle, kB", idle[0].figures.rss, idle[1].figures.rss, 0);
    std::printf("  start-up ms: program %s, floor in the default font %s, in the program's "
                "fonts %s\n\n",
                spread(program.startup, 1).constData(),
                spread(startup[2].figures.startup, 1).constData(),
                spread(startup[1].figures.startup, 1).constData());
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
    SoxCommand::setEnvironment(process);
    process.start(sox, arguments, QIODevice::ReadOnly);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0)
        fail(QStringLiteral("%1 failed: %2\n%3")
                 .arg(SoxCommand::shellCommand(sox, arguments), process.errorString(),
                      QString::fromLocal8Bit(process.readAll())));
}

// A sound of the length, 16-bit, at the rate: a sine tone in each of one or
// two channels.
void makeInput(const QString &sox, const QString &path, double seconds, int rate = 44100,
               int channels = 2)
{
    QStringList arguments{QStringLiteral("-n"),      QStringLiteral("-r"),
                          QString::number(rate),     QStringLiteral("-c"),
                          QString::number(channels), QStringLiteral("-b"),
                          QStringLiteral("16"),      path,
                          QStringLiteral("synth"),   QString::number(seconds),
                          QStringLiteral("sine"),    QStringLiteral("440")};
    if (channels == 2)
        arguments << QStringLiteral("sine") << QStringLiteral("660");
    runSox(sox, arguments);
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
    // Wall times: the whole run, from the click until finished, and its parts
    // before SoX starts, after it ends until the window has the result, and
    // the window showing the result until finished.
    double totalMs;
    double toSoxStartMs;
    double afterSoxEndMs;
    double endingShownMs;
    double longestGapMs;
    // The program's CPU time, all its threads, over the same parts and while
    // SoX runs, from finished until it has idled after the run, and over the
    // whole run, from the click until it has idled: what it adds to SoX's.
    double cpuBeforeSoxMs;
    double cpuWhileSoxMs;
    double cpuAfterSoxMs;
    double cpuEndingShownMs;
    double cpuAfterFinishedMs;
    double cpuWholeRunMs;
    // What the window's thread spent while SoX ran: reading SoX's output and
    // showing its progress, as nothing else runs there meanwhile.
    double windowCpuWhileSoxMs;
    // Of that, the console's showing itself, once in a long run: from the
    // last progress before it shows to the first after it has painted.
    double windowCpuShowingMs;
    int progressUpdates;
    // SoX's own CPU time, user and system.
    double soxCpuMs;
    // Counted only when asked for: what the program and SoX wrote.
    Written written;
};

// Notes the window's CPU time as the console shows, and that it has painted
// since.
class ShowWatch : public QObject {
public:
    double shownCpuMs = -1;
    bool painted = false;

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Show && shownCpuMs < 0)
            shownCpuMs = windowCpuMs();
        else if (event->type() == QEvent::Paint && shownCpuMs >= 0)
            painted = true;
        return false;
    }
};

struct ConvertWatch {
    // The event loop is watched on some runs only: the watch wakes the
    // program every millisecond, which the others would feel.
    bool gaps = false;
    bool written = false;
};

// Calls back as the window is enabled again, the first thing it does with a
// run's result.
class EnabledAgain : public QObject {
public:
    EnabledAgain(QWidget *window, std::function<void()> callback)
        : m_window(window)
        , m_callback(std::move(callback))
    {
        m_window->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window && event->type() == QEvent::EnabledChange && m_window->isEnabled())
            m_callback();
        return false;
    }

private:
    QWidget *m_window;
    std::function<void()> m_callback;
};

// One whole run, from the click until the conversion has finished, with the
// target renamed into place.
ConvertRun timeConvert(const QString &output, ConvertWatch watch = {})
{
    QEventLoop loop;
    QElapsedTimer clock;
    qint64 soxStarted = -1;
    qint64 soxEnded = -1;
    qint64 resultTaken = -1;
    qint64 finished = -1;
    double cpuSoxStarted = 0;
    double cpuSoxEnded = 0;
    double cpuResultTaken = 0;
    double cpuFinished = 0;
    double windowSoxStarted = 0;
    double windowSoxEnded = 0;
    int progressUpdates = 0;
    double windowBeforeShown = 0;
    double windowShowing = 0;
    ShowWatch shown;
    if (ConsoleWindow *console = Form1->Console())
        console->installEventFilter(&shown);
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
    if (watch.gaps)
        ticker.start();

    const Written writtenBefore = watch.written ? written() : Written{};
    const double soxCpuBefore = childrenCpuMs();
    const EnabledAgain taken(Form1, [&] {
        resultTaken = clock.nsecsElapsed();
        cpuResultTaken = processCpuMs();
    });
    const double cpuClicked = processCpuMs();
    clock.start();
    Form1->Button1Click();
    // Where SoX's process is executed before QProcess::start() returns, its
    // start is told within the click, before anything here can hear it.
    const qint64 clickHandled = clock.nsecsElapsed();
    const double cpuClickHandled = processCpuMs();
    const double windowClickHandled = windowCpuMs();
    windowBeforeShown = windowClickHandled;
    const QList<SoxConversion *> conversions = Form1->findChildren<SoxConversion *>();
    if (conversions.size() != 1 || !Form1->Converting())
        fail(QStringLiteral("Convert started no conversion"));
    SoxConversion *conversion = conversions.constFirst();
    QObject::connect(conversion, &SoxConversion::soxStarted, &loop, [&] {
        soxStarted = clock.nsecsElapsed();
        cpuSoxStarted = processCpuMs();
        windowSoxStarted = windowCpuMs();
        windowBeforeShown = windowSoxStarted;
    });
    QObject::connect(conversion, &SoxConversion::progress, &loop, [&] {
        ++progressUpdates;
        if (shown.shownCpuMs < 0)
            windowBeforeShown = windowCpuMs();
        else if (shown.painted && windowShowing == 0)
            windowShowing = windowCpuMs() - windowBeforeShown;
    });
    QObject::connect(conversion, &SoxConversion::soxEnded, &loop, [&] {
        soxEnded = clock.nsecsElapsed();
        cpuSoxEnded = processCpuMs();
        windowSoxEnded = windowCpuMs();
    });
    QObject::connect(conversion, &SoxConversion::finished, &loop,
                     [&](const ConversionResult &result) {
                         finished = clock.nsecsElapsed();
                         cpuFinished = processCpuMs();
                         outcome = result.outcome;
                         loop.quit();
                     });
    loop.exec();
    ticker.stop();
    if (soxStarted < 0 && soxEnded >= 0) {
        soxStarted = clickHandled;
        cpuSoxStarted = cpuClickHandled;
        windowSoxStarted = windowClickHandled;
    }
    longestGap = std::max(longestGap, finished - lastTick);
    const double soxCpu = childrenCpuMs() - soxCpuBefore;
    const Written writtenByRun = watch.written ? written() - writtenBefore : Written{};

    ConsoleWindow *console = Form1->Console();
    const QString messages = console ? console->text() : QString();
    if (!SoxConversion::succeeded(outcome))
        fail(QStringLiteral("Convert failed:\n%1").arg(messages));
    if (soxStarted < 0 || soxEnded < 0 || resultTaken < soxEnded)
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
    return {milliseconds(finished),
            milliseconds(soxStarted),
            milliseconds(resultTaken - soxEnded),
            milliseconds(finished - resultTaken),
            milliseconds(longestGap),
            cpuSoxStarted - cpuClicked,
            cpuSoxEnded - cpuSoxStarted,
            cpuResultTaken - cpuSoxEnded,
            cpuFinished - cpuResultTaken,
            processCpuMs() - cpuFinished,
            processCpuMs() - cpuClicked,
            windowSoxEnded - windowSoxStarted,
            windowShowing,
            progressUpdates,
            soxCpu,
            writtenByRun};
}

struct SoxRun {
    double totalMs;
    double cpuMs;
    Written written;
};

SoxRun timeSox(const QString &sox, const QString &input, const QString &output, int rate)
{
    const QStringList arguments = SoxCommand::arguments(input, output, rate);
    const Written writtenBefore = written();
    const double cpuBefore = childrenCpuMs();
    QElapsedTimer clock;
    clock.start();
    runSox(sox, arguments);
    const double elapsed = milliseconds(clock.nsecsElapsed());
    const SoxRun run{elapsed, childrenCpuMs() - cpuBefore, written() - writtenBefore};
    requireOutput(output, SoxCommand::shellCommand(sox, arguments), QString());
    settle(output);
    return run;
}

struct Input {
    const char *label;
    int seconds;
    int rate;
    int pairs;
    double aim;
    // What the time outside SoX and the window's work while it runs may be;
    // 0 where no aim is set.
    double outsideWallAimMs;
    double outsideCpuAimMs;
    double windowCpuAimMs;
};

constexpr Input Inputs[] = {{"30 s", 30, 16000, 31, 1.02, 1.5, 2, 0},
                            {"30 s", 30, 8000, 31, 1.02, 1.5, 2, 0},
                            {"10 min", 600, 16000, 31, 1.01, 0, 0, 5},
                            {"1 s", 1, 16000, 31, 0, 0, 0, 0}};
// 10-minute runs, apart from the others, with the event loop watched.
constexpr int GapRuns = 5;
constexpr int GapRate = 16000;

void printAim(double value, double aim, const char *format)
{
    if (aim > 0) {
        std::printf("  <= ");
        std::printf(format, aim);
        std::printf(" %s", verdict(value, aim));
    }
}

// What no Convert can do without: putting a file of the size on the disk,
// then its new name, as the program does with SoX's file and SoX alone does
// not. The bytes are written first and not counted; SoX writes them in both.
double durableRenameMs(const QString &folder, qint64 bytes)
{
    const QByteArray from = QFile::encodeName(folder + QStringLiteral("/flush.tmp"));
    const QByteArray to = QFile::encodeName(folder + QStringLiteral("/flush.wav"));
    const QByteArray contents(bytes, 'x');
    const int directory = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    const int file = ::open(from.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (directory < 0 || file < 0 || ::write(file, contents.constData(), contents.size()) != bytes)
        fail(QStringLiteral("cannot write %1: %2")
                 .arg(QFile::decodeName(from), QString::fromLocal8Bit(strerror(errno))));
    QElapsedTimer clock;
    clock.start();
    const bool done = ::fsync(file) == 0 && ::rename(from.constData(), to.constData()) == 0
                      && ::fsync(directory) == 0;
    const double elapsed = milliseconds(clock.nsecsElapsed());
    ::close(file);
    ::close(directory);
    ::unlink(to.constData());
    if (!done)
        fail(QStringLiteral("cannot flush %1: %2")
                 .arg(QFile::decodeName(to), QString::fromLocal8Bit(strerror(errno))));
    return elapsed;
}

void benchConversions(const QString &sox)
{
    const QTemporaryDir directory;
    if (!directory.isValid())
        fail(QStringLiteral("no temporary directory: %1").arg(directory.errorString()));
    const QString convertOutput = directory.filePath(QStringLiteral("convert.wav"));
    const QString soxOutput = directory.filePath(QStringLiteral("sox.wav"));
    chooseThroughDialog(&TForm1::Edit2Click, convertOutput);

    std::printf("Convert against %s alone with the same arguments, stereo 44.1 kHz 16-bit sine\n"
                "input, from the click until finished, target renamed; in turns, medians, and "
                "the\nratios of the pairs [range]; normalised: each run's time over its SoX's "
                "CPU time\n",
                qPrintable(sox));
    std::printf("%-7s %5s %5s %10s %9s %7s  %-24s  %-24s  %s\n", "input", "Hz", "pairs",
                "Convert ms", "SoX ms", "ratio", "pair ratio [range]", "normalised [range]", "aim");
    struct Row {
        const Input *input;
        std::vector<ConvertRun> runs;
        std::vector<double> flushMs;
    };
    std::vector<Row> rows;
    for (const Input &input : Inputs) {
        const QString path = directory.filePath(QStringLiteral("in-%1.wav").arg(input.seconds));
        if (!QFileInfo::exists(path))
            makeInput(sox, path, input.seconds);
        chooseThroughDialog(&TForm1::Edit1Click, path);
        if (Form1->Edit1->text() != path || Form1->Edit2->text() != convertOutput)
            fail(QStringLiteral("the dialogs filled in %1 and %2")
                     .arg(Form1->Edit1->text(), Form1->Edit2->text()));
        selectRate(input.rate);

        // The first pair fills caches and is not counted; then each goes first
        // in every other pair.
        timeConvert(convertOutput);
        timeSox(sox, path, soxOutput, input.rate);
        Row row{&input, {}, {}};
        // IMA ADPCM keeps four bits a sample.
        const qint64 outputBytes = qint64(input.seconds) * input.rate / 2;
        std::vector<double> convert, bare, ratios, normalised;
        for (int i = 0; i < input.pairs; ++i) {
            SoxRun alone{};
            if (i % 2)
                alone = timeSox(sox, path, soxOutput, input.rate);
            const ConvertRun run = timeConvert(convertOutput);
            if (i % 2 == 0)
                alone = timeSox(sox, path, soxOutput, input.rate);
            row.runs.push_back(run);
            row.flushMs.push_back(durableRenameMs(directory.path(), outputBytes));
            convert.push_back(run.totalMs);
            bare.push_back(alone.totalMs);
            ratios.push_back(run.totalMs / alone.totalMs);
            normalised.push_back((run.totalMs / run.soxCpuMs) / (alone.totalMs / alone.cpuMs));
        }
        const double ratio = median(convert) / median(bare);
        std::printf("%-7s %5d %5d %10.1f %9.1f %7.4f  %s  %s", input.label, input.rate, input.pairs,
                    median(convert), median(bare), ratio, spread(ratios, 4, 24).constData(),
                    spread(normalised, 4, 24).constData());
        printAim(median(normalised), input.aim, "%.2f");
        std::printf("\n");
        std::fflush(stdout);
        rows.push_back(std::move(row));
    }
    selectRate(16000);

    const auto column = [](const Row &row, double ConvertRun::*field) {
        std::vector<double> values;
        for (const ConvertRun &run : row.runs)
            values.push_back(run.*field);
        return values;
    };
    const auto outside = [](const std::vector<double> &before, const std::vector<double> &after) {
        std::vector<double> sums;
        for (size_t i = 0; i < before.size(); ++i)
            sums.push_back(before[i] + after[i]);
        return sums;
    };
    std::printf("\nTime Convert spends outside SoX: from the click until SoX has started, and "
                "from its\nend until the window has the result, its file in place; then the "
                "window showing the\nresult until finished; medians [ranges] of the same runs\n");
    std::printf("%-7s %5s %-22s %-22s %-22s %-15s %-22s %s\n", "wall", "Hz", "before SoX ms",
                "after SoX ms", "outside SoX ms", "aim", "ending shown ms", "flush floor ms");
    for (const Row &row : rows) {
        const std::vector<double> sums = outside(column(row, &ConvertRun::toSoxStartMs),
                                                 column(row, &ConvertRun::afterSoxEndMs));
        std::printf("%-7s %5d %s %s %s", row.input->label, row.input->rate,
                    spread(column(row, &ConvertRun::toSoxStartMs), 2, 22).constData(),
                    spread(column(row, &ConvertRun::afterSoxEndMs), 2, 22).constData(),
                    spread(sums, 2, 22).constData());
        printAim(median(sums), row.input->outsideWallAimMs, "%.1f ms");
        std::printf("  %s %s\n", spread(column(row, &ConvertRun::endingShownMs), 2, 22).constData(),
                    spread(row.flushMs, 2).constData());
    }
    std::printf("\nThe program's CPU time, all its threads: before SoX, while it runs, after it "
                "as above,\nthe ending shown, from finished until idle again (the console "
                "closed, then %d ms\nwithout work to do), and the whole run from the click until "
                "idle again; medians\n[ranges] of the same runs\n",
                SettleMs);
    std::printf("%-7s %5s %-20s %-20s %-20s %-20s %-20s %-20s %s\n", "CPU", "Hz", "before SoX ms",
                "while SoX ms", "after SoX ms", "ending shown ms", "finished to idle",
                "whole run ms", "aim");
    for (const Row &row : rows) {
        std::printf("%-7s %5d %s %s %s %s %s", row.input->label, row.input->rate,
                    spread(column(row, &ConvertRun::cpuBeforeSoxMs), 2, 20).constData(),
                    spread(column(row, &ConvertRun::cpuWhileSoxMs), 2, 20).constData(),
                    spread(column(row, &ConvertRun::cpuAfterSoxMs), 2, 20).constData(),
                    spread(column(row, &ConvertRun::cpuEndingShownMs), 2, 20).constData(),
                    spread(column(row, &ConvertRun::cpuAfterFinishedMs), 2, 20).constData());
        const std::vector<double> whole = column(row, &ConvertRun::cpuWholeRunMs);
        std::printf(" %s", spread(whole, 2, 20).constData());
        printAim(median(whole), row.input->outsideCpuAimMs, "%.0f ms");
        std::printf("\n");
    }
    std::printf("  (flush floor: a file of the output's size flushed to the disk, renamed, and "
                "the\n  rename flushed, as Convert must and SoX alone does not)\n");

    std::printf("\nThe window's CPU while SoX runs: reading its output and showing its progress; "
                "medians\n[ranges] of the same runs\n");
    std::printf("%-7s %5s %-24s %-18s %-18s %s\n", "input", "Hz", "window CPU ms",
                "progress updates", "per update ms", "aim");
    for (const Row &row : rows) {
        std::vector<double> updates, perUpdate;
        for (const ConvertRun &run : row.runs) {
            updates.push_back(run.progressUpdates);
            perUpdate.push_back(run.windowCpuWhileSoxMs / std::max(1, run.progressUpdates));
        }
        const std::vector<double> window = column(row, &ConvertRun::windowCpuWhileSoxMs);
        std::printf("%-7s %5d %s %s %s", row.input->label, row.input->rate,
                    spread(window, 2, 24).constData(), spread(updates, 0, 18).constData(),
                    spread(perUpdate, 3, 18).constData());
        printAim(median(window), row.input->windowCpuAimMs, "%.0f ms");
        std::printf("\n");
    }
    std::printf("Of it, the console's showing itself, once in a run that lasts (from the last "
                "progress\nbefore it shows to the first after it has painted), and the rest\n");
    std::printf("%-7s %5s %-24s %-24s %s\n", "input", "Hz", "showing ms", "rest ms", "aim");
    for (const Row &row : rows) {
        const std::vector<double> showing = column(row, &ConvertRun::windowCpuShowingMs);
        std::vector<double> rest;
        for (const ConvertRun &run : row.runs)
            rest.push_back(run.windowCpuWhileSoxMs - run.windowCpuShowingMs);
        std::printf("%-7s %5d %s %s", row.input->label, row.input->rate,
                    spread(showing, 2, 24).constData(), spread(rest, 2, 24).constData());
        printAim(median(rest), row.input->windowCpuAimMs, "%.0f ms");
        std::printf("\n");
    }
    std::fflush(stdout);

    // The stalls, on long runs of their own, as the watch costs CPU time.
    const QString longInput = directory.filePath(QStringLiteral("in-600.wav"));
    if (!QFileInfo::exists(longInput))
        makeInput(sox, longInput, 600);
    chooseThroughDialog(&TForm1::Edit1Click, longInput);
    selectRate(GapRate);
    std::vector<double> gaps;
    for (int i = 0; i < GapRuns; ++i)
        gaps.push_back(timeConvert(convertOutput, {true, false}).longestGapMs);
    const double longestGap = *std::max_element(gaps.begin(), gaps.end());
    std::printf("\nLongest event-loop gap in %d Converts of a 10 min input, %d Hz (1 ms precise "
                "timer,\nclick to finished): %.2f ms (the runs' longest %s ms)  aim <= %.0f ms  "
                "%s\n",
                GapRuns, GapRate, longestGap, spread(gaps, 2).constData(), GapAimMs,
                verdict(longestGap, GapAimMs));
    std::fflush(stdout);
}

// -- SoX's output flood -------------------------------------------------------

// A stand-in sox runs the real one on a 10-minute input and prints 100 MB
// into its output, beside it or before it starts, or prints the same to
// /dev/null: what reading it costs the program shows as the difference.
constexpr int FloodInputSeconds = 600;
constexpr double FloodAim = 1.05;
constexpr double FloodMemoryAimKb = 4096;

// Warnings, which the program classifies and keeps in view, as SoX's own.
constexpr char FloodLines[] =
    "yes '/usr/bin/sox WARN flood: one of the many warnings a troubled SoX may print' "
    "| head -c 100000000";

struct Flood {
    const char *label;
    const char *commands;
    // Printed before SoX starts, rather than while it works, where reading
    // the flood has no other core to hide on.
    bool beforeSox;
    int pairs;
};

constexpr Flood Floods[] = {
    {"one 100 MB line", "head -c 100000000 /dev/zero | tr '\\0' x; echo", false, 7},
    {"100 MB in lines", FloodLines, false, 7},
    {"lines before SoX", FloodLines, true, 31}};

struct FloodRun {
    double totalMs;
    double cpuMs;
    double peakKb;
    double longestGapMs;
};

// One Convert, with the peak of the program's memory counted afresh from its start.
FloodRun timeFloodedConvert(const QString &output)
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    // 5 sets the peak resident size back to the present one.
    if (!clearRefs.open(QIODevice::WriteOnly) || clearRefs.write("5") != 1)
        fail(QStringLiteral("cannot reset the peak memory: %1").arg(clearRefs.errorString()));
    clearRefs.close();
    const double cpuBefore = processCpuMs();
    const ConvertRun run = timeConvert(output, {true, false});
    return {run.totalMs, processCpuMs() - cpuBefore,
            double(ChildReport::procField("/proc/self/status", "VmHWM:")), run.longestGapMs};
}

void benchOutputFlood(const QString &sox)
{
    const QTemporaryDir directory;
    if (!directory.isValid())
        fail(QStringLiteral("no temporary directory: %1").arg(directory.errorString()));
    const QString input = directory.filePath(QStringLiteral("in.wav"));
    const QString output = directory.filePath(QStringLiteral("convert.wav"));
    makeInput(sox, input, FloodInputSeconds);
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
        const QByteArray print =
            "{ " + QByteArray(flood.commands) + "; }" + (quiet ? " > /dev/null" : "");
        const QByteArray real = "'" + QFile::encodeName(sox) + "' \"$@\"";
        const QByteArray body = flood.beforeSox
                                    ? print + "\nexec " + real + "\n"
                                    : print + " &\n" + real + "\nstatus=$?\nwait\nexit $status\n";
        if (file.write("#!/bin/sh\n" + body) < 0 || !file.flush())
            fail(QStringLiteral("cannot write %1: %2").arg(script, file.errorString()));
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return [folder, script, path] {
            qputenv("PATH", QFile::encodeName(folder) + ':' + path);
            if (SoxCommand::findSox(StartDir) != script)
                fail(QStringLiteral("Convert would not run %1").arg(script));
        };
    };

    std::printf("\nSoX's output: a stand-in sox prints 100 MB beside the real one converting a "
                "%d s input,\nor before it starts, against the same stand-in printing to "
                "/dev/null; in turns, medians\nof the pairs, the pairs' ratios [range], and the "
                "longest event-loop gap of any run\n",
                FloodInputSeconds);
    std::printf("%-16s %5s %10s %10s %7s %-22s %11s %8s %13s %11s %8s %8s\n", "", "pairs",
                "printed ms", "quiet ms", "ratio", "pair ratio [range]", "aim", "+CPU ms",
                "+peak RSS kB", "aim", "gap ms", "quiet");
    for (const Flood &flood : Floods) {
        const auto printing = standIn("printing", flood, false);
        const auto quiet = standIn("quiet", flood, true);
        // The first pair fills caches and is not counted.
        printing();
        timeFloodedConvert(output);
        quiet();
        timeFloodedConvert(output);
        std::vector<double> printedMs, quietMs, ratios, printedCpu, quietCpu, printedPeak,
            quietPeak;
        double printedGap = 0;
        double quietGap = 0;
        for (int i = 0; i < flood.pairs; ++i) {
            FloodRun loud{};
            FloodRun still{};
            if (i % 2) {
                quiet();
                still = timeFloodedConvert(output);
            }
            printing();
            loud = timeFloodedConvert(output);
            if (i % 2 == 0) {
                quiet();
                still = timeFloodedConvert(output);
            }
            printedMs.push_back(loud.totalMs);
            quietMs.push_back(still.totalMs);
            ratios.push_back(loud.totalMs / still.totalMs);
            printedCpu.push_back(loud.cpuMs);
            quietCpu.push_back(still.cpuMs);
            printedPeak.push_back(loud.peakKb);
            quietPeak.push_back(still.peakKb);
            printedGap = std::max(printedGap, loud.longestGapMs);
            quietGap = std::max(quietGap, still.longestGapMs);
        }
        const double ratio = median(printedMs) / median(quietMs);
        const double addedKb = median(printedPeak) - median(quietPeak);
        std::printf("%-16s %5d %10.1f %10.1f %7.4f %s  <= %.2f %-6s %8.1f %13.0f  <= %.0f %-6s "
                    "%8.2f %8.2f\n",
                    flood.label, flood.pairs, median(printedMs), median(quietMs), ratio,
                    spread(ratios, 4, 22).constData(), FloodAim, verdict(ratio, FloodAim),
                    median(printedCpu) - median(quietCpu), addedKb, FloodMemoryAimKb,
                    verdict(addedKb, FloodMemoryAimKb), printedGap, quietGap);
        std::fflush(stdout);
    }
    qputenv("PATH", path);
}

// -- Convert beside a full folder ---------------------------------------------

// A phone card's or a download folder's worth of other files beside the
// output, or a big archive's, with or without a few subfolders of albums,
// against none, with a short input, so that what the folder costs each Convert
// is not hidden behind SoX's own time.
constexpr int CrowdFiles = 20000;
constexpr int BigCrowdFiles = 100000;
constexpr int CrowdSubfolders = 3;
constexpr int CrowdRounds = 31;
constexpr double CrowdInputSeconds = 0.5;
constexpr double CrowdTimeAim = 1.05;
constexpr double CrowdCpuAimMs = 5;

struct ConvertsInto {
    std::vector<double> finishedMs, idleMs, cpuMs;
};

struct FolderRuns {
    int files;
    int subfolders;
    QString folder;
    // The first Convert of a run into the folder, which a run does once for
    // each folder, and the one after it.
    ConvertsInto first, later;
};

// Converts into the output, timed from the click until finished, and until
// the program has idled after it (what the folder's changes set off runs
// then, and delays the idling), with the program's CPU time over the latter:
// "finished idle CPU", in ms.
QByteArray convertInto(const QString &output)
{
    settle(output);
    QElapsedTimer clock;
    clock.start();
    const double cpuBefore = processCpuMs();
    const double finishedMs = timeConvert(output).totalMs;
    const double cpuMs = processCpuMs() - cpuBefore;
    return QByteArray::number(finishedMs) + ' '
           + QByteArray::number(milliseconds(clock.nsecsElapsed())) + ' '
           + QByteArray::number(cpuMs);
}

// A fresh run of the program, up to its event loop as it runs it, that names
// the input through the Open dialog and the output through the Save dialog,
// as the user does before converting, and converts twice: the first Convert
// of the run into the output's folder and the one after it, on one line.
int convertChild(int argc, char *argv[])
{
    if (argc != 4 || !Wavoria::PrepareStart())
        return 1;
    TApplication application(argc, argv);
    application.Initialize();
    Wavoria::Identify(application);
    application.SetTitle(QStringLiteral("Wavoria"));
    application.CreateForm(Form1);
    showExposed(Form1);
    const QString input = QString::fromLocal8Bit(argv[2]);
    const QString output = QString::fromLocal8Bit(argv[3]);
    chooseThroughDialog(&TForm1::Edit1Click, input);
    chooseThroughDialog(&TForm1::Edit2Click, output);
    if (Form1->Edit1->text() != input || Form1->Edit2->text() != output)
        fail(QStringLiteral("the dialogs filled in %1 and %2")
                 .arg(Form1->Edit1->text(), Form1->Edit2->text()));
    selectRate(16000);
    const QByteArray first = convertInto(output);
    const QByteArray later = convertInto(output);
    std::printf("%s %s\n", first.constData(), later.constData());
    return 0;
}

void launchConvert(FolderRuns &runs, const QString &input)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QString::fromLatin1(ConvertArgument), input,
                 QDir(runs.folder).filePath(QStringLiteral("ring.wav"))},
                QIODevice::ReadOnly);
    if (!child.waitForFinished(ChildTimeoutMs * 4) || child.exitStatus() != QProcess::NormalExit
        || child.exitCode() != 0)
        fail(QStringLiteral("a Convert into %1 failed: %2, exit status %3")
                 .arg(runs.folder, child.errorString())
                 .arg(child.exitCode()));
    const QList<QByteArray> words = child.readAllStandardOutput().simplified().split(' ');
    if (words.size() != 6)
        fail(QStringLiteral("a Convert into %1 reported nothing").arg(runs.folder));
    for (ConvertsInto *into : {&runs.first, &runs.later}) {
        const qsizetype at = into == &runs.first ? 0 : 3;
        into->finishedMs.push_back(words.at(at).toDouble());
        into->idleMs.push_back(words.at(at + 1).toDouble());
        into->cpuMs.push_back(words.at(at + 2).toDouble());
    }
}

void fillFolder(const QString &folder, int files, int subfolders)
{
    const QDir directory(folder);
    if (!QDir().mkpath(folder))
        fail(QStringLiteral("cannot create %1").arg(folder));
    for (int i = 0; i < files; ++i) {
        QFile other(
            directory.filePath(QStringLiteral("other-%1.wav").arg(i, 6, 10, QLatin1Char('0'))));
        if (!other.open(QIODevice::WriteOnly))
            fail(QStringLiteral("cannot create %1: %2").arg(other.fileName(), other.errorString()));
    }
    for (int i = 0; i < subfolders; ++i) {
        const QString album = QStringLiteral("album-%1").arg(i + 1);
        QFile track(directory.filePath(album + QStringLiteral("/track-1.wav")));
        if (!directory.mkdir(album) || !track.open(QIODevice::WriteOnly))
            fail(QStringLiteral("cannot create %1: %2").arg(track.fileName(), track.errorString()));
    }
}

void benchCrowdedFolder(const QString &sox)
{
    const QTemporaryDir inputs;
    const QTemporaryDir crowds;
    for (const QTemporaryDir *directory : {&inputs, &crowds}) {
        if (!directory->isValid())
            fail(QStringLiteral("no temporary directory: %1").arg(directory->errorString()));
    }
    FolderRuns folders[] = {{0, 0, {}, {}, {}},
                            {CrowdFiles, 0, {}, {}, {}},
                            {CrowdFiles, CrowdSubfolders, {}, {}, {}},
                            {BigCrowdFiles, 0, {}, {}, {}}};
    constexpr int Folders = int(std::size(folders));
    for (int k = 0; k < Folders; ++k) {
        folders[k].folder = crowds.filePath(QStringLiteral("folder-%1").arg(k));
        fillFolder(folders[k].folder, folders[k].files, folders[k].subfolders);
    }
    const QString input = inputs.filePath(QStringLiteral("in.wav"));
    makeInput(sox, input, CrowdInputSeconds);

    // Each round starts a fresh run for each folder, in turns, each going
    // first in a round of its own; every round is counted.
    for (int i = 0; i < CrowdRounds; ++i) {
        for (int j = 0; j < Folders; ++j)
            launchConvert(folders[(i + j) % Folders], input);
    }

    std::printf("\nConvert beside other files, with and without %d subfolders, against an empty "
                "folder,\n%g s input, %d Hz, in a fresh run of the program that names the output "
                "through the\nSave dialog first: its first Convert into the folder, and the one "
                "after it; in turns,\nmedians of %d runs each, and the ratios of a round's "
                "[range]\n",
                CrowdSubfolders, CrowdInputSeconds, 16000, CrowdRounds);
    std::printf("  %-34s %8s %8s %8s  %-22s %s\n", "", "empty", "beside", "ratio",
                "round ratio [range]", "aim");
    const auto rows = [](const char *what, const std::vector<double> &empty,
                         const std::vector<double> &full) {
        const double ratio = median(full) / median(empty);
        std::printf("  %-34s %8.1f %8.1f %8.3f  %s  <= %.2f  %s\n", what, median(empty),
                    median(full), ratio, spread(pairRatios(full, empty), 3, 22).constData(),
                    CrowdTimeAim, verdict(ratio, CrowdTimeAim));
    };
    const auto cpuRow = [](const char *what, const std::vector<double> &empty,
                           const std::vector<double> &full) {
        const double extraCpu = median(full) - median(empty);
        std::printf("  %-34s %8.1f %8.1f %8.3f  %s  <= +%.0f ms: %+.1f ms  %s\n", what,
                    median(empty), median(full), median(full) / median(empty),
                    spread(pairRatios(full, empty), 3, 22).constData(), CrowdCpuAimMs, extraCpu,
                    verdict(extraCpu, CrowdCpuAimMs));
    };
    const FolderRuns &alone = folders[0];
    for (int k = 1; k < Folders; ++k) {
        const FolderRuns &beside = folders[k];
        if (beside.subfolders > 0)
            std::printf("  %d files and %d subfolders\n", beside.files, beside.subfolders);
        else
            std::printf("  %d files\n", beside.files);
        rows("first: click to finished, ms", alone.first.finishedMs, beside.first.finishedMs);
        rows("first: click to idle again, ms", alone.first.idleMs, beside.first.idleMs);
        cpuRow("first: CPU, click to idle again, ms", alone.first.cpuMs, beside.first.cpuMs);
        rows("later: click to finished, ms", alone.later.finishedMs, beside.later.finishedMs);
        rows("later: click to idle again, ms", alone.later.idleMs, beside.later.idleMs);
        cpuRow("later: CPU, click to idle again, ms", alone.later.cpuMs, beside.later.cpuMs);
    }
    std::printf("  (idle again: finished, then %d ms without work to do)\n", SettleMs);
    std::fflush(stdout);
}

// -- Bytes written into a linked target -----------------------------------------

// A target with a second name is written in place, its old contents kept on
// the disk meanwhile; one without is replaced by a rename. Both are set
// against what SoX alone writes, with an hour's input, as of a long recording.
constexpr int WrittenInputSeconds = 3600;
constexpr int WrittenRate = 16000;
constexpr int WrittenPairs = 3;

void syncFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || ::fsync(file.handle()) != 0)
        fail(QStringLiteral("cannot sync %1: %2")
                 .arg(path, QString::fromLocal8Bit(strerror(errno))));
}

void benchWritten(const QString &sox)
{
    const QTemporaryDir directory;
    if (!directory.isValid())
        fail(QStringLiteral("no temporary directory: %1").arg(directory.errorString()));
    const QString input = directory.filePath(QStringLiteral("in.wav"));
    const QString reference = directory.filePath(QStringLiteral("reference.wav"));
    const QString target = directory.filePath(QStringLiteral("ring.wav"));
    const QString secondName = directory.filePath(QStringLiteral("ring-on-card.wav"));
    makeInput(sox, input, WrittenInputSeconds, WrittenRate, 1);
    const Written before = written();
    runSox(sox, SoxCommand::arguments(input, reference, WrittenRate));
    const Written bySox = written() - before;
    syncFile(reference);
    const double resultMb = QFileInfo(reference).size() / 1e6;
    chooseThroughDialog(&TForm1::Edit1Click, input);
    chooseThroughDialog(&TForm1::Edit2Click, target);
    selectRate(WrittenRate);

    // Each run finds the target as SoX would write it, on the disk already,
    // so that only what the run itself writes is counted.
    struct Mode {
        const char *label;
        bool linked;
        std::vector<double> storageMb, handedMb, seconds;
    };
    Mode modes[] = {{"in place (2 links)", true, {}, {}, {}}, {"by rename", false, {}, {}, {}}};
    for (int i = 0; i < WrittenPairs; ++i) {
        for (int j = 0; j < 2; ++j) {
            Mode &mode = modes[(i + j) % 2];
            QFile::remove(target);
            QFile::remove(secondName);
            if (!QFile::copy(reference, target))
                fail(QStringLiteral("cannot copy %1 to %2").arg(reference, target));
            syncFile(target);
            if (mode.linked
                && ::link(QFile::encodeName(target).constData(),
                          QFile::encodeName(secondName).constData())
                       != 0)
                fail(QStringLiteral("cannot link %1: %2")
                         .arg(target, QString::fromLocal8Bit(strerror(errno))));
            const ConvertRun run = timeConvert(target, {false, true});
            mode.storageMb.push_back(run.written.storage / 1e6);
            mode.handedMb.push_back(run.written.handed / 1e6);
            mode.seconds.push_back(run.totalMs / 1e3);
        }
    }
    QFile::remove(secondName);

    std::printf("\nBytes written by Convert of a %d s input, %d Hz, over an existing target "
                "(%.1f MB,\nas SoX writes it), from the click until finished, the program and "
                "SoX together:\nsent to the drive, and handed to write calls; in turns, medians "
                "[ranges] of %d runs each\n",
                WrittenInputSeconds, WrittenRate, resultMb, WrittenPairs);
    std::printf("  %-20s %-26s %7s %-26s %7s %s\n", "", "to the drive MB", "ratio",
                "to write calls MB", "ratio", "Convert s");
    for (const Mode &mode : modes)
        std::printf("  %-20s %s %7.2f %s %7.2f %s\n", mode.label,
                    spread(mode.storageMb, 1, 26).constData(), median(mode.storageMb) / resultMb,
                    spread(mode.handedMb, 1, 26).constData(), median(mode.handedMb) / resultMb,
                    spread(mode.seconds, 2).constData());
    std::printf("  %-20s %-26.1f %7.2f %-26.1f %7.2f\n", "SoX alone", bySox.storage / 1e6,
                bySox.storage / 1e6 / resultMb, bySox.handed / 1e6, bySox.handed / 1e6 / resultMb);
    std::printf("  (ratio: to the result's size; the target's old contents are synced before "
                "each run)\n");
    std::fflush(stdout);
}

// -- The WAV header reader ------------------------------------------------------

// A file of a format chunk, empty chunks by the million and then a second of
// sound, as a broken or hostile writer might make it; against one with a few
// thousand, which any reader walks in full.
constexpr qint64 HeaderChunks[] = {4000, 12000000};
constexpr int HeaderReads = 31;
constexpr double HeaderAimMs = 100;
constexpr quint32 HeaderRate = 16000;
// A MiB of empty chunks at a time.
constexpr qint64 ChunksPerWrite = 131072;

void writeManyChunks(const QString &path, qint64 chunks)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        fail(QStringLiteral("cannot create %1: %2").arg(path, file.errorString()));
    const auto put = [&file](const QByteArray &bytes) {
        if (file.write(bytes) != bytes.size())
            fail(QStringLiteral("cannot write %1: %2").arg(file.fileName(), file.errorString()));
    };
    const auto little = [](quint32 value, int bytes) {
        char field[4];
        qToLittleEndian(value, field);
        return QByteArray(field, bytes);
    };
    const quint32 soundBytes = HeaderRate * 2;
    const qint64 riffBytes = 4 + (8 + 16) + chunks * 8 + 8 + soundBytes;
    put("RIFF" + little(quint32(riffBytes), 4) + "WAVE");
    put("fmt " + little(16, 4) + little(WavFormat::Pcm, 2) + little(1, 2) + little(HeaderRate, 4)
        + little(HeaderRate * 2, 4) + little(2, 2) + little(16, 2));
    const QByteArray chunk("JUNK\0\0\0\0", 8);
    const QByteArray piece = chunk.repeated(ChunksPerWrite);
    for (qint64 left = chunks; left > 0; left -= ChunksPerWrite)
        put(left >= ChunksPerWrite ? piece : chunk.repeated(left));
    put("data" + little(soundBytes, 4) + QByteArray(soundBytes, '\0'));
    if (!file.flush())
        fail(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    file.close();
}

void benchHeader()
{
    const QTemporaryDir directory;
    if (!directory.isValid())
        fail(QStringLiteral("no temporary directory: %1").arg(directory.errorString()));
    std::printf("The WAV header reader on a file of empty chunks between its format and a second "
                "of\nsound, read from the page cache; medians [ranges] of %d reads\n",
                HeaderReads);
    std::printf("  %12s %8s %-24s %-52s %s\n", "chunks", "file MB", "read ms", "what it found",
                "aim");
    double perChunkMs = 0;
    for (const qint64 chunks : HeaderChunks) {
        const QString path = directory.filePath(QStringLiteral("chunks-%1.wav").arg(chunks));
        writeManyChunks(path, chunks);
        // The first read fills caches and is not counted.
        WavFormat format = WavFormat::read(path);
        std::vector<double> reads;
        for (int i = 0; i < HeaderReads; ++i) {
            QElapsedTimer clock;
            clock.start();
            format = WavFormat::read(path);
            reads.push_back(milliseconds(clock.nsecsElapsed()));
        }
        const bool found = format.isWav() && format.frames == HeaderRate;
        const QString what = found ? QStringLiteral("the sound, %1 samples").arg(format.frames)
                             : format.isWav()
                                 ? QStringLiteral("%1 samples").arg(format.frames)
                                 : QStringLiteral("refused (problem %1)").arg(int(format.problem));
        std::printf("  %12lld %8.1f %s %-52s", static_cast<long long>(chunks),
                    QFileInfo(path).size() / 1e6, spread(reads, 3, 24).constData(),
                    qPrintable(what.left(52)));
        // The aim is for the big file: read to its sound, and quickly.
        if (chunks == HeaderChunks[0])
            perChunkMs = median(reads) / double(chunks);
        else
            std::printf(" <= %.0f ms, sound found  %s", HeaderAimMs,
                        found && median(reads) <= HeaderAimMs ? "met" : "MISSED");
        std::printf("\n");
        QFile::remove(path);
    }
    const qint64 biggest = HeaderChunks[std::size(HeaderChunks) - 1];
    std::printf("  (a walk at the pace of the %lld-chunk file would take %.0f ms for %lld "
                "chunks)\n\n",
                static_cast<long long>(HeaderChunks[0]), perChunkMs * double(biggest),
                static_cast<long long>(biggest));
    std::fflush(stdout);
}

} // namespace

// -- Many Converts in one process ------------------------------------------------

constexpr int SoakRuns = 1000;
constexpr int SoakReports = 4;
constexpr int SoakWarmUp = 20;
// Every so many runs, one SoX cannot read, whose ending stays in view.
constexpr int SoakFailEvery = 10;

// Runs Convert again and again, now and then on a file SoX cannot read, and
// reports what the process holds: its memory, open files and threads, and
// what is left beside the output. All must stay flat.
void benchSoak(const QString &sox)
{
    const QTemporaryDir directory;
    if (!directory.isValid())
        fail(QStringLiteral("no temporary directory: %1").arg(directory.errorString()));
    const QString input = directory.filePath(QStringLiteral("in.wav"));
    const QString unreadable = directory.filePath(QStringLiteral("not-a-sound.wav"));
    const QString output = directory.filePath(QStringLiteral("convert.wav"));
    makeInput(sox, input, 1);
    QFile text(unreadable);
    if (!text.open(QIODevice::WriteOnly) || text.write("not a sound\n") < 0 || !text.flush())
        fail(QStringLiteral("cannot write %1").arg(unreadable));
    text.close();
    chooseThroughDialog(&TForm1::Edit2Click, output);

    const auto runOnce = [&](int i) {
        const bool failing = i % SoakFailEvery == SoakFailEvery - 1;
        Form1->Edit1->setText(failing ? unreadable : input);
        QEventLoop loop;
        Form1->Button1Click();
        const QList<SoxConversion *> conversions = Form1->findChildren<SoxConversion *>();
        if (conversions.size() != 1)
            fail(QStringLiteral("Convert started no conversion"));
        SoxConversion::Outcome outcome = SoxConversion::Outcome::Failed;
        QObject::connect(conversions.constFirst(), &SoxConversion::finished, &loop,
                         [&](const ConversionResult &result) {
                             outcome = result.outcome;
                             loop.quit();
                         });
        loop.exec();
        if (SoxConversion::succeeded(outcome) == failing)
            fail(QStringLiteral("run %1 ended unexpectedly").arg(i));
        settle(output);
    };
    const auto report = [&](int runs) {
        const int openFiles =
            int(QDir(QStringLiteral("/proc/self/fd"))
                    .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)
                    .size());
        const QStringList left =
            QDir(directory.path())
                .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        std::printf("  %6d %10lld %10d %8lld %6lld\n", runs,
                    ChildReport::procField("/proc/self/status", "VmRSS:"), openFiles,
                    ChildReport::procField("/proc/self/status", "Threads:"),
                    qint64(left.size()) - 2);
        std::fflush(stdout);
    };
    std::printf("\nMany Converts in one process of a 1 s input, every %dth on a file SoX cannot "
                "read:\nwhat the process holds after each stretch, and what is left beside the "
                "output\n",
                SoakFailEvery);
    std::printf("  %6s %10s %10s %8s %6s\n", "runs", "RSS kB", "open files", "threads", "left");
    for (int i = 0; i < SoakWarmUp; ++i)
        runOnce(i);
    report(0);
    for (int i = 1; i <= SoakRuns; ++i) {
        runOnce(i);
        if (i % (SoakRuns / SoakReports) == 0)
            report(i);
    }
}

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
    if (argc >= 2 && std::strcmp(argv[1], ConvertArgument) == 0)
        return convertChild(argc, argv);
    // One part alone, by name; all without an argument.
    const auto part = [argc, argv](const char *name) {
        return argc == 1 || (argc == 2 && std::strcmp(argv[1], name) == 0);
    };
    const bool startup = part("startup");
    const bool header = part("header");
    const bool convert = part("convert");
    const bool flood = part("flood");
    const bool folder = part("folder");
    const bool inPlace = part("inplace");
    const bool soak = part("soak");
    if (!startup && !header && !convert && !flood && !folder && !inPlace && !soak) {
        std::fprintf(stderr,
                     "usage: %s [startup | header | convert | flood | folder | inplace | soak]\n",
                     argv[0]);
        return EXIT_FAILURE;
    }

    TApplication application(argc, argv);
    application.Initialize();
    Wavoria::Identify(application);
    // Measured first, while this process is still idle and has no window.
    if (startup)
        benchStartup();
    if (header)
        benchHeader();
    if (!convert && !flood && !folder && !inPlace && !soak)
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
    if (inPlace)
        benchWritten(sox);
    if (soak)
        benchSoak(sox);
    return EXIT_SUCCESS;
}
