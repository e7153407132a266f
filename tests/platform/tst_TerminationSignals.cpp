// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/TerminationSignals.h"

#include <QSignalSpy>
#include <QTest>

#include <cerrno>
#include <csignal>

class TestTerminationSignals : public QObject {
    Q_OBJECT

private slots:
    void signalReachesTheEventLoop_data();
    void signalReachesTheEventLoop();
    void handlerKeepsErrno();
};

void TestTerminationSignals::signalReachesTheEventLoop_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM, a logout") << SIGTERM;
    QTest::newRow("SIGINT, Ctrl+C") << SIGINT;
    QTest::newRow("SIGHUP, the terminal closed") << SIGHUP;
}

void TestTerminationSignals::signalReachesTheEventLoop()
{
    QFETCH(int, signalNumber);
    TerminationSignals termination;
    QSignalSpy received(&termination, &TerminationSignals::received);
    QCOMPARE(::raise(signalNumber), 0);
    QVERIFY(received.wait(5000));
    QCOMPARE(received.size(), 1);
    QCOMPARE(received.constFirst().at(0).toInt(), signalNumber);
}

// Signals arriving faster than the event loop reads them fill the handler's
// socket, so that its write fails; the interrupted code still finds its own
// errno.
void TestTerminationSignals::handlerKeepsErrno()
{
    TerminationSignals termination;
    int found = EDOM;
    for (int i = 0; i < 100000 && found == EDOM; ++i) {
        errno = EDOM;
        ::raise(SIGTERM);
        found = errno;
    }
    QCOMPARE(found, EDOM);
}

QTEST_GUILESS_MAIN(TestTerminationSignals)
#include "tst_TerminationSignals.moc"
