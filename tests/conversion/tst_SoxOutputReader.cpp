// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversion/SoxOutputReader.h"

#include <QSignalSpy>
#include <QTest>

// What the reader makes of SoX's output, fed in pieces as a pipe delivers it.
class TestSoxOutputReader : public QObject {
    Q_OBJECT

private slots:
    void read_data();
    void read();
};

void TestSoxOutputReader::read_data()
{
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QList<int>>("progress");
    QTest::addColumn<quint64>("announced");
    QTest::addColumn<bool>("aborted");
    QTest::addColumn<quint64>("clipped");
    QTest::addColumn<bool>("endedEarly");

    const QByteArray header = "Output File    : 'out.wav'\n"
                              "Channels       : 1\n"
                              "Duration       : 00:00:06.40 = 51200 samples ~ 480 CDDA sectors\n";
    QTest::newRow("progress redrawn in place, split anywhere")
        << QList<QByteArray>{header, "\rIn:0.00% 00:00:00.00 [00:00:06.40] Out:0     [",
                             "      |      ]        Clip:0    \rIn:100%  00:00:06.40 [00:00:00."
                             "00] Out:51.2k [======|======]        Clip:0    \n",
                             "Done.\n"}
        << QStringList{"Output File    : 'out.wav'", "Channels       : 1",
                       "Duration       : 00:00:06.40 = 51200 samples ~ 480 CDDA sectors", "Done."}
        << QList<int>{0, 100} << quint64(51200) << false << quint64(0) << false;
    QTest::newRow("a warning on the line of a progress redraw")
        << QList<QByteArray>{"\rIn:0.00% 00:00:00.00 [00:00:06.40] Out:0     [      |      ]    "
                             "    Clip:0    sox WARN wav: Premature EOF on .wav input file\n"
                             "\rIn:62.0% 00:00:03.97 [00:00:02.43] Out:31.7k [======|======]    "
                             "    Clip:0    \n"}
        << QStringList{"sox WARN wav: Premature EOF on .wav input file"} << QList<int>{0, 62}
        << quint64(0) << false << quint64(0) << true;
    QTest::newRow("clipping in two effects")
        << QList<QByteArray>{"\rIn:100%  00:00:03.00 [00:00:00.00] Out:24.0k [!=====|=====!]    "
                             "    Clip:21.3k\n"
                             "sox WARN rate: rate clipped 11343 samples; decrease volume?\n"
                             "sox WARN dither: dither clipped 9943 samples; decrease volume?\n"}
        << QStringList{"sox WARN rate: rate clipped 11343 samples; decrease volume?",
                       "sox WARN dither: dither clipped 9943 samples; decrease volume?"}
        << QList<int>{100} << quint64(0) << false << quint64(21286) << false;
    QTest::newRow("stopped by a signal")
        << QList<
               QByteArray>{"\rIn:26.2% 00:05:14.49 [00:14:45.51] Out:2.52M [-=====|=====-] Hd:3.0 "
                           "Clip:0    \nAborted.\n"}
        << QStringList{"Aborted."} << QList<int>{26} << quint64(0) << true << quint64(0) << false;
    QTest::newRow("no Duration line, and a last line without its end")
        << QList<QByteArray>{"Output File    : 'out.wav'\nChannels       : 1\n", "sox FAIL formats"}
        << QStringList{"Output File    : 'out.wav'", "Channels       : 1", "sox FAIL formats"}
        << QList<int>{} << quint64(0) << false << quint64(0) << false;
    QTest::newRow("the input's Duration is not the output's")
        << QList<QByteArray>{"Input File     : 'in.wav'\n"
                             "Duration       : 06:45:47.89 = 1073741823 samples = 1.8e+06 CDDA\n"}
        << QStringList{"Input File     : 'in.wav'",
                       "Duration       : 06:45:47.89 = 1073741823 samples = 1.8e+06 CDDA"}
        << QList<int>{} << quint64(0) << false << quint64(0) << false;
}

void TestSoxOutputReader::read()
{
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(QStringList, lines);
    QFETCH(QList<int>, progress);
    QFETCH(quint64, announced);
    QFETCH(bool, aborted);
    QFETCH(quint64, clipped);
    QFETCH(bool, endedEarly);

    SoxOutputReader reader;
    QStringList seen;
    QList<int> percents;
    connect(&reader, &SoxOutputReader::line, this, [&seen](const QString &line) { seen << line; });
    connect(&reader, &SoxOutputReader::progress, this,
            [&percents](int percent, const QString &line) {
                QVERIFY(line.startsWith(QLatin1String("In:")));
                percents << percent;
            });
    for (const QByteArray &piece : pieces)
        reader.feed(piece);
    reader.finish();

    QCOMPARE(seen, lines);
    QCOMPARE(percents, progress);
    QCOMPARE(reader.announcedFrames(), announced);
    QCOMPARE(reader.aborted(), aborted);
    QCOMPARE(reader.clippedSamples(), clipped);
    QCOMPARE(reader.inputEndedEarly(), endedEarly);
}

QTEST_APPLESS_MAIN(TestSoxOutputReader)
#include "tst_SoxOutputReader.moc"
