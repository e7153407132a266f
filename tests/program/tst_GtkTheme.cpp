// SPDX-License-Identifier: GPL-3.0-or-later
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QLibraryInfo>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Where the form puts what the test clicks, in the window.
constexpr QPoint InputField(115, 57);
constexpr QPoint OutputField(115, 105);
constexpr QPoint ConvertButton(115, 152);
// The unchecked "8.000 kHz" button's indicator, and plain window left of it.
constexpr QRect RadioIndicator(35, 122, 12, 17);
constexpr QPoint WindowBackground(27, 130);
constexpr int Timeout = 20000;
// How long the screen must stay unchanged to count as settled: longer than
// the chooser's pause before it takes in a typed path.
constexpr int SettledMs = 400;

// Runs xdotool, which types and clicks as a person does, through the X
// server's test extension; returns what it printed, and tells whether it gave
// up on an X error because a window it looked at went meanwhile.
QByteArray xdotool(const QStringList &arguments, bool *windowWent = nullptr)
{
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), arguments);
    if (!tool.waitForFinished(Timeout))
        qFatal("xdotool %s did not finish", qPrintable(arguments.join(QLatin1Char(' '))));
    if (windowWent)
        *windowWent = tool.readAllStandardError().contains("BadWindow");
    return tool.readAllStandardOutput();
}

// The visible windows titled exactly so. A closed dialog's windows go while
// the search runs through all windows, and the search is made again then.
QList<WId> shown(const QString &title)
{
    constexpr int Attempts = 10;
    QByteArray found;
    bool windowWent = true;
    for (int attempt = 0; windowWent && attempt < Attempts; ++attempt)
        found = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                         QStringLiteral("--name"), QStringLiteral("^%1$").arg(title)},
                        &windowWent);
    if (windowWent)
        qFatal("xdotool kept meeting windows that went while it searched for %s",
               qPrintable(title));
    QList<WId> windows;
    for (const QByteArray &line : found.split('\n')) {
        if (!line.isEmpty())
            windows << line.toULongLong();
    }
    return windows;
}

void click(WId window, QPoint at)
{
    xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(window),
             QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
             QStringLiteral("1")});
}

void keys(const QString &keys)
{
    xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys});
}

void type(const QString &text)
{
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text});
}

// Waits until the screen has not changed for SettledMs, counted from this call
// so that what was pressed just before has been drawn: the chooser has loaded
// its folder, shown its selection and taken in what was typed. False if it
// never settles.
bool settle()
{
    QImage last;
    QElapsedTimer still;
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < Timeout) {
        const QImage now = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        if (now != last) {
            last = now;
            still.start();
        } else if (still.elapsed() >= SettledMs) {
            return true;
        }
        QTest::qWait(50);
    }
    return false;
}

// The length of a sound file in seconds, as SoX reads it; -1 when it cannot.
double seconds(const QString &path)
{
    QProcess sox;
    sox.start(QStringLiteral("sox"), {QStringLiteral("--i"), QStringLiteral("-D"), path});
    if (!sox.waitForFinished(Timeout) || sox.exitCode() != 0)
        return -1;
    return sox.readAllStandardOutput().trimmed().toDouble();
}

bool synthesize(const QString &path, int seconds)
{
    return QProcess::execute(QStringLiteral("sox"),
                             {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"),
                              QStringLiteral("-c"), QStringLiteral("2"), path,
                              QStringLiteral("synth"), QString::number(seconds),
                              QStringLiteral("sine"), QStringLiteral("440")})
           == 0;
}

} // namespace

// The built program under Qt's GTK platform theme, as a GNOME desktop runs it:
// GNOME's file chooser instead of Qt's dialog, and GNOME's palette.
class TestGtkTheme : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void fileDialogs_data();
    void fileDialogs();
    void uncheckedRadioButtonOnDarkTheme();

private:
    // Starts the program in the start folder under the GTK theme, with GTK's
    // settings and files kept in the scratch folder; returns its window.
    WId start(QProcess &program, const QString &settings, const QString &gtkTheme = QString());

    QString m_binary;
    QTemporaryDir m_scratch;
};

void TestGtkTheme::initTestCase()
{
    m_binary = qEnvironmentVariable("WAVORIA_BINARY");
    QVERIFY2(QFileInfo(m_binary).isExecutable(), "WAVORIA_BINARY names the built program");
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty(),
             "xdotool is installed");
    QVERIFY2(QFileInfo::exists(QLibraryInfo::path(QLibraryInfo::PluginsPath)
                               + QStringLiteral("/platformthemes/libqgtk3.so")),
             "Qt's GTK platform theme is installed");
    QVERIFY(QDir(m_scratch.path()).mkpath(QStringLiteral("start")));
}

WId TestGtkTheme::start(QProcess &program, const QString &settings, const QString &gtkTheme)
{
    const QDir scratch(m_scratch.path());
    scratch.mkpath(QStringLiteral("config/gtk-3.0"));
    QFile file(scratch.filePath(QStringLiteral("config/gtk-3.0/settings.ini")));
    if (!file.open(QIODevice::WriteOnly)
        || file.write(QStringLiteral("[Settings]\n%1\n").arg(settings).toUtf8()) < 0)
        return 0;
    file.close();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORMTHEME"), QStringLiteral("gtk3"));
    if (!gtkTheme.isEmpty())
        environment.insert(QStringLiteral("GTK_THEME"), gtkTheme);
    // Nothing of the user's is read or left behind: settings only in memory,
    // the recent files and the rest in the scratch folder.
    environment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
    environment.insert(QStringLiteral("HOME"), scratch.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                       scratch.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), scratch.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), scratch.filePath(QStringLiteral("cache")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), scratch.path());
    environment.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.setWorkingDirectory(scratch.filePath(QStringLiteral("start")));
    program.start(m_binary, {});
    if (!program.waitForStarted())
        return 0;

    QElapsedTimer waited;
    waited.start();
    QList<WId> windows;
    while ((windows = shown(QStringLiteral("Wavoria"))).size() != 1 && waited.elapsed() < Timeout)
        QTest::qWait(50);
    return windows.size() == 1 ? windows.constFirst() : 0;
}

void TestGtkTheme::fileDialogs_data()
{
    QTest::addColumn<QString>("settings");
    const QString still = QStringLiteral("gtk-cursor-blink=false\ngtk-enable-animations=false\n");
    QTest::newRow("buttons below the files")
        << still + QStringLiteral("gtk-dialogs-use-header=false");
    QTest::newRow("buttons in a header bar, as on GNOME")
        << still + QStringLiteral("gtk-dialogs-use-header=true");
}

// Every opening is answered with Return, the first with a typed path: GNOME's
// chooser takes Return only once it has a default button, which it picks as it
// first shows, and only if its accept button is then usable.
void TestGtkTheme::fileDialogs()
{
    QFETCH(QString, settings);
    const QDir scratch(m_scratch.path());
    QTemporaryDir files;
    const QDir folder(files.path());
    QVERIFY(folder.mkpath(QStringLiteral("in")) && folder.mkpath(QStringLiteral("out")));
    const QString voice = folder.filePath(QStringLiteral("in/voice.wav"));
    QVERIFY(synthesize(voice, 1));
    // What a dialog opening on the first file of the folder, or in the start
    // folder, would offer instead.
    QVERIFY(synthesize(folder.filePath(QStringLiteral("in/alto.wav")), 2));
    const QString decoy = scratch.filePath(QStringLiteral("start/decoy.wav"));
    QVERIFY(synthesize(decoy, 3));
    const QString ring = folder.filePath(QStringLiteral("out/ring.wav"));

    QProcess program;
    const WId window = start(program, settings);
    QVERIFY(window);

    click(window, InputField);
    QTRY_COMPARE_WITH_TIMEOUT(shown(QStringLiteral("Open")).size(), 1, Timeout);
    keys(QStringLiteral("ctrl+l"));
    type(voice);
    QVERIFY(settle());
    keys(QStringLiteral("Return"));
    QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("Open")).isEmpty(), Timeout);

    click(window, OutputField);
    QTRY_COMPARE_WITH_TIMEOUT(shown(QStringLiteral("Save As")).size(), 1, Timeout);
    keys(QStringLiteral("ctrl+a"));
    type(folder.filePath(QStringLiteral("out/ring")));
    QVERIFY(settle());
    keys(QStringLiteral("Return"));
    QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("Save As")).isEmpty(), Timeout);

    // The typed name came back with ".wav" added, and the input is the voice.
    click(window, ConvertButton);
    QTRY_COMPARE_WITH_TIMEOUT(qRound(seconds(ring)), 1, Timeout);
    // The console says so over the main window, and goes by itself.
    QTRY_COMPARE_WITH_TIMEOUT(shown(QStringLiteral("SoX")).size(), 1, Timeout);
    QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("SoX")).isEmpty(), Timeout);

    // Moved to the folder above and cancelled, then opened again, each dialog
    // offers the file it returned, and Return alone takes it; naming the
    // existing output asks nothing, or the dialog would stay up under the
    // question. In the Save dialog the move opens the name's completion list,
    // which takes the first Escape.
    const struct {
        QPoint field;
        QString title;
        QString cancel;
    } dialogs[] = {
        {InputField, QStringLiteral("Open"), QStringLiteral("alt+Up Escape")},
        {OutputField, QStringLiteral("Save As"), QStringLiteral("alt+Up Escape Escape")}};
    for (const auto &dialog : dialogs) {
        for (const QString &answer :
             {QStringLiteral("Return"), dialog.cancel, QStringLiteral("Return")}) {
            click(window, dialog.field);
            QTRY_COMPARE_WITH_TIMEOUT(shown(dialog.title).size(), 1, Timeout);
            for (const QString &key : answer.split(QLatin1Char(' '))) {
                QVERIFY(settle());
                keys(key);
            }
            QTRY_VERIFY_WITH_TIMEOUT(shown(dialog.title).isEmpty(), Timeout);
        }
    }
    QVERIFY(QFile::remove(ring));
    click(window, ConvertButton);
    // Two or three seconds would be another file.
    QTRY_COMPARE_WITH_TIMEOUT(qRound(seconds(ring)), 1, Timeout);

    program.terminate();
    QVERIFY(program.waitForFinished(Timeout));
    QVERIFY(QFile::remove(decoy));
}

void TestGtkTheme::uncheckedRadioButtonOnDarkTheme()
{
    QProcess program;
    const WId window =
        start(program, QStringLiteral("gtk-cursor-blink=false"), QStringLiteral("Adwaita:dark"));
    QVERIFY(window);
    QVERIFY(settle());

    const QImage image = QGuiApplication::primaryScreen()->grabWindow(window).toImage();
    const int background = image.pixelColor(WindowBackground).lightness();
    QVERIFY2(background < 100, "the dark theme's window colour");
    int strongest = 0;
    for (int y = RadioIndicator.top(); y <= RadioIndicator.bottom(); ++y) {
        for (int x = RadioIndicator.left(); x <= RadioIndicator.right(); ++x)
            strongest = qMax(strongest, qAbs(image.pixelColor(x, y).lightness() - background));
    }
    // A light theme's rim stands out by about half the scale.
    QVERIFY2(
        strongest >= 60,
        qPrintable(QStringLiteral("the rim differs from the window by only %1").arg(strongest)));

    program.terminate();
    QVERIFY(program.waitForFinished(Timeout));
}

QTEST_MAIN(TestGtkTheme)
#include "tst_GtkTheme.moc"
