// SPDX-License-Identifier: GPL-3.0-or-later
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <xcb/xcb.h>

#include <memory>
#include <utility>

namespace {

// Just enough of an X client to find the program's windows and close them
// the way a window manager's close button does.
class XDisplay {
public:
    // Null arguments make xcb take the display from DISPLAY. xcb_connect never returns null: a
    // failed connection is an object in an error state, so usable() has to be asked, and the
    // destructor disconnects either way.
    XDisplay()
        : m_connection(xcb_connect(nullptr, nullptr))
    {
    }
    ~XDisplay() { xcb_disconnect(m_connection); }

    bool usable() const { return !xcb_connection_has_error(m_connection); }

    // Visible top-level windows whose title is the one given.
    QList<xcb_window_t> windowsTitled(const QByteArray &title) const
    {
        QList<xcb_window_t> found;
        // Only the first screen's root is searched, and only its direct children, so a window that
        // a window manager has put inside a frame of its own is not found.
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        // xcb hands over each reply as malloc'd memory that the caller frees; a null reply means
        // the request failed.
        std::unique_ptr<xcb_query_tree_reply_t, decltype(&free)> tree(
            xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, root), nullptr), &free);
        if (!tree)
            return found;
        const xcb_window_t *children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
            // A window can go between the listing and this request. Its reply is then null and the
            // window is passed over.
            std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&free)> attributes(
                xcb_get_window_attributes_reply(
                    m_connection, xcb_get_window_attributes(m_connection, children[i]), nullptr),
                &free);
            // Viewable means mapped along with all its ancestors. The title must match byte for
            // byte, and a window whose title can't be read gives an empty one.
            if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE
                && property(children[i], XCB_ATOM_WM_NAME) == title)
                found << children[i];
        }
        return found;
    }

    // The icon the window offers the window manager, as _NET_WM_ICON.
    QByteArray icon(xcb_window_t window) const { return property(window, atom("_NET_WM_ICON")); }

    // Asks rather than kills: the message is the WM_DELETE_WINDOW request, so the program goes
    // through its own closing and can still choose its exit code.
    void close(xcb_window_t window) const
    {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        // The data counts as 32-bit units: the first holds the protocol's atom, the second the
        // time.
        message.format = 32;
        message.window = window;
        message.type = atom("WM_PROTOCOLS");
        message.data.data32[0] = atom("WM_DELETE_WINDOW");
        message.data.data32[1] = XCB_CURRENT_TIME;
        // With an empty event mask the server delivers the event to the client that created the
        // window.
        xcb_send_event(m_connection, false, window, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char *>(&message));
        // No reply is awaited here, so without the flush the message could stay in xcb's output
        // buffer while the test waits for the window to go.
        xcb_flush(m_connection);
    }

private:
    // The false asks the server to create an atom it doesn't know yet, so XCB_ATOM_NONE comes back
    // only when the request itself fails.
    xcb_atom_t atom(const char *name) const
    {
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> reply(
            xcb_intern_atom_reply(
                m_connection, xcb_intern_atom(m_connection, false, strlen(name), name), nullptr),
            &free);
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    // Reads at most 1024 units of 32 bits, 4096 bytes, and cuts off the rest. A 32 by 32 icon
    // takes 2 + 1024 units and loses its last two pixels, which doesn't matter to a test for
    // emptiness. A property that isn't set gives an empty array, as a failed request does.
    QByteArray property(xcb_window_t window, xcb_atom_t name) const
    {
        std::unique_ptr<xcb_get_property_reply_t, decltype(&free)> reply(
            xcb_get_property_reply(m_connection,
                                   xcb_get_property(m_connection, false, window, name,
                                                    XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
                                   nullptr),
            &free);
        if (!reply)
            return {};
        // The explicit length keeps zero bytes inside the value, and the bytes are copied before
        // the reply is freed.
        return QByteArray(static_cast<const char *>(xcb_get_property_value(reply.get())),
                          xcb_get_property_value_length(reply.get()));
    }

    xcb_connection_t *m_connection;
};

} // namespace

// The built program itself, started on a real X server.
class TestProject1 : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void closingTheWindowEndsWithExitCodeZero();
    void deletedStartDirectoryShowsErrorBoxThenTheWindow();
    void withoutDisplaySaysSoAndEnds_data();
    void withoutDisplaySaysSoAndEnds();

private:
    // Set in initTestCase(), which Qt Test runs first; if that fails, the other tests don't run.
    QString m_binary;
};

void TestProject1::initTestCase()
{
    m_binary = qEnvironmentVariable("WAVORIA_BINARY");
    QVERIFY2(QFileInfo(m_binary).isExecutable(), "WAVORIA_BINARY names the built program");
    QVERIFY2(XDisplay().usable(), "an X server on DISPLAY");
}

// Started from a session without LANG, as root's often is: the window with
// the program's icon, no word on the locale, and exit code 0 once closed.
void TestProject1::closingTheWindowEndsWithExitCodeZero()
{
    XDisplay display;
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *variable : {"LANG", "LC_ALL", "LC_CTYPE", "LC_MESSAGES", "LANGUAGE"})
        environment.remove(QString::fromLatin1(variable));
    program.setProcessEnvironment(environment);
    // Only standard output is forwarded; standard error stays with the QProcess to be searched at
    // the end.
    program.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    program.start(m_binary, {});
    QVERIFY(program.waitForStarted());

    QList<xcb_window_t> shown;
    // The macro evaluates the expression again until it holds, so the assignment leaves the list
    // of the last try in shown, with exactly one window.
    QTRY_COMPARE_WITH_TIMEOUT((shown = display.windowsTitled("Wavoria")).size(), 1, 20000);
    // The icon follows the first frame.
    QTRY_VERIFY_WITH_TIMEOUT(!display.icon(shown.constFirst()).isEmpty(), 20000);
    display.close(shown.constFirst());
    QVERIFY(program.waitForFinished(20000));
    // The exit code means something only after a normal exit, so that is checked first.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    const QByteArray said = program.readAllStandardError();
    QVERIFY2(!said.contains("Detected locale"), said.constData());
}

// Each entry of the display column is a NAME=value pair that the test puts into the program's
// environment; an empty list names no display at all.
void TestProject1::withoutDisplaySaysSoAndEnds_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QStringList>("display"); // what names a display
    QTest::addColumn<QByteArray>("said");
    const QByteArray english("Wavoria needs a graphical desktop: no display was found\n");
    QTest::newRow("none named") << "en" << QStringList() << english;
    QTest::newRow("none named, in German")
        << "de" << QStringList()
        << QByteArray("Wavoria braucht eine grafische Arbeitsumgebung: es wurde kein Bildschirm "
                      "gefunden\n");
    QTest::newRow("an X display with no server") << "en" << QStringList{"DISPLAY=:178"} << english;
    QTest::newRow("a remote X display with no server")
        << "en" << QStringList{"DISPLAY=127.0.0.1:178"} << english;
    QTest::newRow("a Wayland socket that is not there")
        << "en" << QStringList{"WAYLAND_DISPLAY=nonexistent"} << english;
    QTest::newRow("a Wayland socket by a path that is not there")
        << "en" << QStringList{"WAYLAND_DISPLAY=/nonexistent/wayland-0"} << english;
    // The path has 201 characters with its slash, while a Unix socket address on Linux holds 108
    // bytes.
    QTest::newRow("a Wayland socket by a path longer than a socket's address holds")
        << "en" << QStringList{QStringLiteral("WAYLAND_DISPLAY=/%1").arg(QString(200, u'w'))}
        << english;
    QTest::newRow("both named, neither there")
        << "en" << QStringList{"DISPLAY=:178.0", "WAYLAND_DISPLAY=wayland-178"} << english;
}

// With no display that answers, nor a platform chosen, one line says why,
// before Qt tries and aborts with advice to reinstall.
void TestProject1::withoutDisplaySaysSoAndEnds()
{
    QFETCH(QString, language);
    QFETCH(QStringList, display);
    QFETCH(QByteArray, said);
    // A real server with this number would answer the rows that name display 178.
    QVERIFY2(!QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X178")), "no X server :178");
    // Where Qt would look for a compositor unnamed, there is none.
    QTemporaryDir runtime;
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The session's own displays are dropped, so that only the row's settings name one.
    for (const char *variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "LC_ALL"})
        environment.remove(QString::fromLatin1(variable));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    environment.insert(QStringLiteral("LANGUAGE"), language);
    // Splits at the first equals sign: "DISPLAY=:178" gives the name DISPLAY and the value ":178".
    // The second call takes everything after that sign, further ones included.
    for (const QString &setting : std::as_const(display))
        environment.insert(setting.section(QLatin1Char('='), 0, 0),
                           setting.section(QLatin1Char('='), 1));
    program.setProcessEnvironment(environment);
    program.start(m_binary, {});
    QVERIFY(program.waitForFinished(20000));
    // An abort inside Qt would show up here as a crash exit.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 1);
    // Compared whole, so one extra line from Qt fails the test too.
    QCOMPARE(program.readAllStandardError(), said);
    QCOMPARE(program.readAllStandardOutput(), QByteArray());
}

void TestProject1::deletedStartDirectoryShowsErrorBoxThenTheWindow()
{
    QTemporaryDir scratch;
    const QString gone = scratch.filePath(QStringLiteral("gone"));
    QVERIFY(QDir().mkdir(gone));
    XDisplay display;
    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    // The directory must still exist at this point, because the child process changes into it
    // before it runs the shell.
    program.setWorkingDirectory(gone);
    // The shell leaves its own directory behind it before the program starts.
    program.start(
        QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"), QStringLiteral("rmdir \"$PWD\" && exec \"$0\""), m_binary});
    // This reports the start of the shell. Its exec keeps the process, so the state and exit code
    // read below are the program's; if rmdir fails, the program never runs.
    QVERIFY(program.waitForStarted());

    // The error box comes before the window, which is made only once the box
    // has been confirmed.
    QList<xcb_window_t> shown;
    QTRY_COMPARE_WITH_TIMEOUT((shown = display.windowsTitled("Wavoria")).size(), 1, 20000);
    const xcb_window_t box = shown.constFirst();
    display.close(box);
    // Box and main window share the title, so the window id tells them apart: a box that is still
    // closing doesn't count as the window.
    QTRY_VERIFY_WITH_TIMEOUT(
        (shown = display.windowsTitled("Wavoria")).size() == 1 && shown.constFirst() != box, 20000);
    QCOMPARE(program.state(), QProcess::Running);
    display.close(shown.constFirst());
    QVERIFY(program.waitForFinished(20000));
    QCOMPARE(program.exitCode(), 0);
}

// The test needs no Qt platform of its own, as it sees the program's windows through xcb alone.
QTEST_GUILESS_MAIN(TestProject1)
#include "tst_Project1.moc"
