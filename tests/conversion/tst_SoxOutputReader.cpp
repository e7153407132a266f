// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversion/SoxOutputReader.h"

#include <QSignalSpy>
#include <QTest>

// What the reader makes of SoX's output, fed in pieces as a pipe delivers it.
class TestSoxOutputReader : public QObject {
    Q_OBJECT

private slots:
    // Qt Test finds the private slots through the meta-object and pairs a slot with the one of the
    // same name plus _data. It runs the _data slot first and then the test once per row, so
    // renaming one of a pair without the other leaves the test without its rows.
    void read_data();
    void read();
    void worstClipInItsOwnTerms_data();
    void worstClipInItsOwnTerms();
    void failureReason_data();
    void failureReason();
    void floodStaysBounded_data();
    void floodStaysBounded();
};

namespace {

// The name the conversion hands SoX for the file it writes.
const QString Sink = QStringLiteral("/proc/self/fd/3");
// Has no line end of its own, so whoever feeds it must add one. Its "Premature EOF" is also what
// turns inputEndedEarly() true, which the flood test relies on at its end.
const QString Warning = QStringLiteral("/usr/bin/sox WARN wav: Premature EOF on .wav input file");

} // namespace

// A row streams its values in the order the columns are added here, and Qt Test checks each
// value's type against its column. That is why the zeros are written as quint64(0) and the empty
// text as QString(): a bare 0 would be an int.
void TestSoxOutputReader::read_data()
{
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("warnings"); // the lines passed on as warnings
    // One entry for each progress signal, in order. Fractions are dropped, so 62.0 gives 62, 26.2
    // gives 26 and 7.5 gives 7.
    QTest::addColumn<QList<int>>("progress");
    // The sample count from the Duration line that belongs to the output file, or 0 where SoX
    // printed none.
    QTest::addColumn<quint64>("announced");
    QTest::addColumn<bool>("aborted");
    QTest::addColumn<bool>("clipping");
    // The count of the worst stage, not a sum over stages. It can be 0 while clipping is true,
    // when the stage's rate is not known.
    QTest::addColumn<quint64>("clipped");
    QTest::addColumn<bool>("endedEarly");
    // White space at the end of the line is gone, while that inside it stays as SoX printed it.
    QTest::addColumn<QString>("lastProgress"); // the last progress line passed on

    // The Duration line counts as the output's because it follows "Output File". For 6.40 seconds
    // at 8000 samples a second it gives 51200, the number expected as announced.
    const QByteArray header = "Output File    : 'out.wav'\n"
                              "Channels       : 1\n"
                              "Duration       : 00:00:06.40 = 51200 samples ~ 480 CDDA sectors\n";
    // The second and third pieces make one redraw, which the carriage return at the end of the
    // third completes: progress 0. The fourth and fifth make the next, completed by a newline:
    // progress 100. No progress is expected for half a line, and none of the redraws may turn up
    // among the ordinary lines.
    QTest::newRow("progress redrawn in place, split anywhere")
        << QList<QByteArray>{header,
                             "\rIn:0.00% 00:00:00.00 [00:00:06.40] Out:0     [",
                             "      |      ]        Clip:0    \r",
                             "In:100%  00:00:06.40 [00:00:00.00] Out:51.2k [======|======]   ",
                             "     Clip:0    \n",
                             "Done.\n"}
        << QStringList{"Output File    : 'out.wav'", "Channels       : 1",
                       "Duration       : 00:00:06.40 = 51200 samples ~ 480 CDDA sectors", "Done."}
        << QStringList{} << QList<int>{0, 100} << quint64(51200) << false << false << quint64(0)
        << false
        << QString("In:100%  00:00:06.40 [00:00:00.00] Out:51.2k [======|======]        Clip:0");
    // Of the progress in one piece only the last is passed on.
    QTest::newRow("a warning on the line of a progress redraw")
        << QList<QByteArray>{"\rIn:0.00% 00:00:00.00 [00:00:06.40] Out:0     [      |      ]    "
                             "    Clip:0    sox WARN wav: Premature EOF on .wav input file\n"
                             "\rIn:62.0% 00:00:03.97 [00:00:02.43] Out:31.7k [======|======]    "
                             "    Clip:0    \n"}
        << QStringList{"sox WARN wav: Premature EOF on .wav input file"}
        << QStringList{"sox WARN wav: Premature EOF on .wav input file"} << QList<int>{62}
        << quint64(0) << false << false << quint64(0) << true
        << QString("In:62.0% 00:00:03.97 [00:00:02.43] Out:31.7k [======|======]        Clip:0");
    // To count as progress a line needs a number after "In:", a percent sign right after that and
    // a "Clip:" further on. The first line has no "Clip:", the second and third no number, the
    // fourth no percent sign, so all four are passed on as text. The last one has all of them,
    // with tabs for spaces, and gives 7.
    QTest::newRow("lines that begin as progress does")
        << QList<QByteArray>{"In: 5% of the file\nIn:x% Clip:0\nIn:% Clip:0\nIn:5 Clip:0\n"
                             "In:\t7.5%\tClip:0\n"}
        << QStringList{"In: 5% of the file", "In:x% Clip:0", "In:% Clip:0", "In:5 Clip:0"}
        << QStringList{} << QList<int>{7} << quint64(0) << false << false << quint64(0) << false
        << QString("In:\t7.5%\tClip:0");
    // A bar that is given more than its whole ignores the value and stays
    // where it was.
    QTest::newRow("a percentage beyond the whole")
        << QList<QByteArray>{"\rIn:250.00% 00:00:16.00 [00:00:00.00] Out:128k [======|======]    "
                             "    Clip:0    \n"}
        << QStringList{} << QStringList{} << QList<int>{100} << quint64(0) << false << false
        << quint64(0) << false
        << QString("In:250.00% 00:00:16.00 [00:00:00.00] Out:128k [======|======]        Clip:0");
    // An int commonly ends at 2147483647, so the value has to be held to 100 before it is turned
    // into one. Converting first would lose the number and could report anything.
    QTest::newRow("a percentage beyond what an int holds")
        << QList<QByteArray>{"\rIn:99999999999.00% 00:00:16.00 [00:00:00.00] Out:128k "
                             "[======|======]    "
                             "    Clip:0    \n"}
        << QStringList{} << QStringList{} << QList<int>{100} << quint64(0) << false << false
        << quint64(0) << false
        << QString("In:99999999999.00% 00:00:16.00 [00:00:00.00] Out:128k [======|======]        "
                   "Clip:0");
    // As SoX prints it when started by its full path, and as a stand-in that
    // prints what it pleases before it starts SoX.
    QTest::newRow("messages after the program's full path")
        << QList<QByteArray>{"./sox FAIL formats: told by a stand-in\n"
                             "/usr/bin/sox:      SoX v14.4.2\n"
                             "/usr/bin/sox INFO sox: Overwriting `/proc/self/fd/3'\n"
                             "/usr/bin/sox INFO sox: Overwriting `/home/me/ring.wav'\n"
                             "/usr/bin/sox WARN wav: Premature EOF on .wav input file\n"}
        << QStringList{"./sox FAIL formats: told by a stand-in", "/usr/bin/sox:      SoX v14.4.2",
                       "/usr/bin/sox INFO sox: Overwriting `/home/me/ring.wav'",
                       "/usr/bin/sox WARN wav: Premature EOF on .wav input file"}
        << QStringList{"./sox FAIL formats: told by a stand-in",
                       "/usr/bin/sox WARN wav: Premature EOF on .wav input file"}
        << QList<int>{} << quint64(0) << false << false << quint64(0) << true << QString();
    // Looked at as bytes, passed on as text.
    QTest::newRow("messages beyond ASCII, between white space beyond it")
        << QList<QByteArray>{"/usr/bin/sox:      SoX v14.4.2\n"
                             "\u3000/usr/bin/sox WARN wav: Premature EOF in "
                             "\u00bbL\u00e4rm\u00ab\u00a0\n"
                             "/usr/bin/sox INFO sox: \u00dcberall\n"}
        << QStringList{"/usr/bin/sox:      SoX v14.4.2",
                       "/usr/bin/sox WARN wav: Premature EOF in \u00bbL\u00e4rm\u00ab",
                       "/usr/bin/sox INFO sox: \u00dcberall"}
        << QStringList{"/usr/bin/sox WARN wav: Premature EOF in \u00bbL\u00e4rm\u00ab"}
        << QList<int>{} << quint64(0) << false << false << quint64(0) << true << QString();
    // Lines that came whole are kept in the piece they came in, the others
    // apart: they are passed on in their order all the same.
    QTest::newRow("messages split between pieces, among whole ones")
        << QList<QByteArray>{"sox:      SoX v14.4.2\nsox WARN wav: Premature",
                             " EOF on .wav input file\nsox INFO sox: a whole line\nsox WA",
                             "RN rate: rate clipped 5 samples; decrease volume?\nsox INFO",
                             " sox: \u00dcber", "all\n"}
        << QStringList{"sox:      SoX v14.4.2", "sox WARN wav: Premature EOF on .wav input file",
                       "sox INFO sox: a whole line",
                       "sox WARN rate: rate clipped 5 samples; decrease volume?",
                       "sox INFO sox: \u00dcberall"}
        << QStringList{"sox WARN wav: Premature EOF on .wav input file",
                       "sox WARN rate: rate clipped 5 samples; decrease volume?"}
        << QList<int>{} << quint64(0) << false << true << quint64(0) << true << QString();
    // The cut falls inside the two bytes of an "ä", in one piece or between
    // two: what is left of it shows as the replacement character.
    const QByteArray longLine = QByteArray(SoxOutputReader::MaxLineBytes - 1, 'x') + "\u00e4yyy\n";
    // An "ä" takes two bytes in UTF-8. After MaxLineBytes - 1 times "x" there is room for just the
    // first of them, which alone is no character and decodes to the replacement character. The
    // ellipsis (0x2026) marks the cut, and the "yyy" behind it is dropped.
    const QString cutLine = QString(SoxOutputReader::MaxLineBytes - 1, QLatin1Char('x'))
                            + QChar(QChar::ReplacementCharacter) + QChar(0x2026);
    // The cut must not cost the following line: "next" comes whole although it is in the same
    // piece as the overlong one.
    QTest::newRow("a character cut at the bound")
        << QList<QByteArray>{longLine + "next\n"} << QStringList{cutLine, "next"} << QStringList{}
        << QList<int>{} << quint64(0) << false << false << quint64(0) << false << QString();
    // The first piece fills the bound exactly and ends between the two bytes of the "ä". The
    // second starts with the other byte, which must be dropped with the "yyy" up to the newline.
    // The result has to be the same as for one piece.
    QTest::newRow("a character cut at the bound, between two pieces")
        << QList<QByteArray>{longLine.first(SoxOutputReader::MaxLineBytes),
                             longLine.sliced(SoxOutputReader::MaxLineBytes) + "next\n"}
        << QStringList{cutLine, "next"} << QStringList{} << QList<int>{} << quint64(0) << false
        << false << quint64(0) << false << QString();
    // The level is not the second word here, as the path itself holds a space. The FAIL must still
    // be known as a warning, and the line about overwriting the sink must still be left out.
    QTest::newRow("messages after a path with a space")
        << QList<QByteArray>{"/home/me/my tools/sox:      SoX v14.4.2\n"
                             "/home/me/my tools/sox INFO sox: Overwriting `/proc/self/fd/3'\n"
                             "/home/me/my tools/sox FAIL formats: can't open input file `x'\n"}
        << QStringList{"/home/me/my tools/sox:      SoX v14.4.2",
                       "/home/me/my tools/sox FAIL formats: can't open input file `x'"}
        << QStringList{"/home/me/my tools/sox FAIL formats: can't open input file `x'"}
        << QList<int>{} << quint64(0) << false << false << quint64(0) << false << QString();
    // What SoX 14.4.2 prints for a float input at twice full scale, 44.1 kHz
    // stereo, made 8 kHz mono: the input's count is of its own samples, over
    // both channels; rate and dither clip much the same output samples.
    const QByteArray chain =
        "/usr/bin/sox INFO sox: effects chain: input        44100Hz  2 channels\n"
        "/usr/bin/sox INFO sox: effects chain: channels     44100Hz  1 channels\n"
        "/usr/bin/sox INFO sox: effects chain: rate          8000Hz  1 channels\n"
        "/usr/bin/sox INFO sox: effects chain: dither        8000Hz  1 channels\n"
        "/usr/bin/sox INFO sox: effects chain: output        8000Hz  1 channels\n";
    // The chain ends in a newline, so a plain split would yield an empty string at the end, a line
    // the reader is not expected to pass on.
    const QStringList chainLines = QString::fromLatin1(chain).split('\n', Qt::SkipEmptyParts);
    // The counts compare only by the rate they belong to. Input: 189331 of 44100 x 2 = 88200 a
    // second, about 2.15. Rate: 18032 of 8000, about 2.25. Dither: 15642 of 8000, about 1.96. The
    // rate effect is the worst, although the input's count is ten times as large.
    const QStringList clippedLines{
        "/usr/bin/sox WARN rate: rate clipped 18032 samples; decrease volume?",
        "/usr/bin/sox WARN dither: dither clipped 15642 samples; decrease volume?",
        "/usr/bin/sox WARN sox: `in.wav' input clipped 189331 samples"};
    // Expects 18032 alone. Adding dither's 15642 would count much the same output samples twice.
    // The "Clip:223k" in the progress line is a total over the stages and has no part in the
    // result.
    QTest::newRow("clipping in three stages, two at the output's rate")
        << QList<QByteArray>{chain,
                             "\rIn:100%  00:00:06.44 [00:00:00.00] Out:51.5k [!=====|====="
                             "!]        Clip:223k \n",
                             clippedLines.join('\n').toLatin1() + '\n'}
        << chainLines + clippedLines << clippedLines << QList<int>{100} << quint64(0) << false
        << true << quint64(18032) << false
        << QString("In:100%  00:00:06.44 [00:00:00.00] Out:51.5k [!=====|=====!]        Clip:223k");
    // With a single stage clipping there is nothing to weigh it against, so the input's own count
    // is the result as it stands.
    QTest::newRow("clipping only where the input's samples are counted")
        << QList<QByteArray>{chain, clippedLines.last().toLatin1() + '\n'}
        << chainLines + clippedLines.mid(2) << clippedLines.mid(2) << QList<int>{} << quint64(0)
        << false << true << quint64(189331) << false << QString();
    // Without the chain the rate of the stage is unknown and no share can be worked out. The
    // clipping itself is still reported, but with a count of 0 instead of the 866 or 18032 a
    // message may name.
    QTest::newRow("clipping without the chain it happened in")
        << QList<QByteArray>{clippedLines.first().toLatin1() + '\n'} << clippedLines.mid(0, 1)
        << clippedLines.mid(0, 1) << QList<int>{} << quint64(0) << false << true << quint64(0)
        << false << QString();
    // The text looks right from "WARN" on, but what stands before it is not the program's name.
    // Looking for the message anywhere in the line would report 99 clipped samples that never
    // were.
    QTest::newRow("a file name that reads like a clipping message")
        << QList<QByteArray>{"/usr/bin/sox:      SoX v14.4.2\n", chain,
                             "Input File     : 'x WARN rate: rate clipped 99 samples'\n"}
        << QStringList{"/usr/bin/sox:      SoX v14.4.2"} + chainLines
               + QStringList{"Input File     : 'x WARN rate: rate clipped 99 samples'"}
        << QStringList{} << QList<int>{} << quint64(0) << false << false << quint64(0) << false
        << QString();
    // As SoX shows a FLAC input's comment, which is the user's and may read
    // like the line SoX says its name in.
    QTest::newRow("a comment that reads like the line SoX says its name in")
        << QList<QByteArray>{"/usr/bin/sox:      SoX v14.4.2\n"
                             "Comment        : 'Comment=ring:  SoX v2'\n"
                             "/usr/bin/sox WARN wav: Premature EOF on .wav input file\n"}
        << QStringList{"/usr/bin/sox:      SoX v14.4.2", "Comment        : 'Comment=ring:  SoX v2'",
                       "/usr/bin/sox WARN wav: Premature EOF on .wav input file"}
        << QStringList{"/usr/bin/sox WARN wav: Premature EOF on .wav input file"} << QList<int>{}
        << quint64(0) << false << false << quint64(0) << true << QString();
    // The part of SoX that speaks is one word before ": ".
    const QStringList partLines{
        "/usr/bin/sox WARN no part: of one word", "/usr/bin/sox WARN : no part at all",
        "/usr/bin/sox WARN wav:no space after it",
        "/usr/bin/sox WARN wav:", "/usr/bin/sox WARN a:b: a part with a colon in it"};
    // Only the last line is a warning: "a:b" is one word, its inner colon has no space after it.
    // The others fail in turn: "no part" is two words, the second has no word at all, the third no
    // space after the colon, and in the fourth the line ends there. All five are still passed on
    // as lines.
    QTest::newRow("a level without a part that speaks")
        << QList<QByteArray>{partLines.join('\n').toLatin1() + '\n'} << partLines
        << partLines.mid(4) << QList<int>{} << quint64(0) << false << false << quint64(0) << false
        << QString();
    // The level must end where the word ends. A test for a line that merely goes on with "WARN"
    // would take "WARNING" for one.
    QTest::newRow("a level with more letters after it")
        << QList<QByteArray>{"/usr/bin/sox:      SoX v14.4.2\n"
                             "/usr/bin/sox WARNING: x: a line of no level\n"}
        << QStringList{"/usr/bin/sox:      SoX v14.4.2",
                       "/usr/bin/sox WARNING: x: a line of no level"}
        << QStringList{} << QList<int>{} << quint64(0) << false << false << quint64(0) << false
        << QString();
    // "Aborted." is both passed on as a line and remembered by aborted(). The progress line
    // carries "Hd:3.0" between the bar and "Clip:", which must not keep it from being read: 26.2
    // gives 26.
    QTest::newRow("stopped by a signal")
        << QList<
               QByteArray>{"\rIn:26.2% 00:05:14.49 [00:14:45.51] Out:2.52M [-=====|=====-] Hd:3.0 "
                           "Clip:0    \nAborted.\n"}
        << QStringList{"Aborted."} << QStringList{} << QList<int>{26} << quint64(0) << true << false
        << quint64(0) << false
        << QString("In:26.2% 00:05:14.49 [00:14:45.51] Out:2.52M [-=====|=====-] Hd:3.0 Clip:0");
    // The second piece has no line end, so finish() has to pass it on. It is not a warning despite
    // its "FAIL", because no ": " follows "formats".
    QTest::newRow("no Duration line, and a last line without its end")
        << QList<QByteArray>{"Output File    : 'out.wav'\nChannels       : 1\n", "sox FAIL formats"}
        << QStringList{"Output File    : 'out.wav'", "Channels       : 1", "sox FAIL formats"}
        << QStringList{} << QList<int>{} << quint64(0) << false << false << quint64(0) << false
        << QString();
    // Which file a Duration belongs to is told by the file line above it. Here that is the
    // input's, so the announced count stays 0 and not 1073741823.
    QTest::newRow("the input's Duration is not the output's")
        << QList<QByteArray>{"Input File     : 'in.wav'\n"
                             "Duration       : 06:45:47.89 = 1073741823 samples = 1.8e+06 CDDA\n"}
        << QStringList{"Input File     : 'in.wav'",
                       "Duration       : 06:45:47.89 = 1073741823 samples = 1.8e+06 CDDA"}
        << QStringList{} << QList<int>{} << quint64(0) << false << false << quint64(0) << false
        << QString();
}

// Feeds a row's pieces to a fresh reader and gathers what its signals pass on, then compares that
// and the reader's own state with the row. A new reader for each row keeps clipping, failure and
// half lines of one row out of the next.
void TestSoxOutputReader::read()
{
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, warnings);
    QFETCH(QList<int>, progress);
    QFETCH(quint64, announced);
    QFETCH(bool, aborted);
    QFETCH(bool, clipping);
    QFETCH(quint64, clipped);
    QFETCH(bool, endedEarly);
    QFETCH(QString, lastProgress);

    SoxOutputReader reader;
    // Must come before the first piece: the line about overwriting this name is dropped as it is
    // read. The same message about another file, such as ring.wav in one of the rows, still comes
    // through.
    reader.ignoreOverwriting(Sink);
    QStringList seen;
    QStringList warned;
    QList<int> percents;
    QString lastProgressSeen;
    // Connected before the first feed, as the signals are sent while feed() and finish() run.
    // Inside the lambda "lines" is the batch just passed on and hides the row's expected list of
    // that name.
    connect(&reader, &SoxOutputReader::lines, this, [&](const SoxOutputReader::Lines &lines) {
        // The text is taken as a QString within the handler, so nothing here depends on a Line
        // after the signal has returned.
        for (const SoxOutputReader::Line line : lines) {
            seen << line.text();
            if (line.warning)
                warned << line.text();
        }
    });
    // The percentages are all kept, so a signal too many or too few shows. Of the text only the
    // last is kept, which is what the row holds.
    connect(&reader, &SoxOutputReader::progress, this, [&](int percent, const QString &line) {
        percents << percent;
        lastProgressSeen = line;
    });
    for (const QByteArray &piece : pieces)
        reader.feed(piece);
    // Passes on a last line that had no line end. Comparing before this call would miss it in the
    // row whose output breaks off at "sox FAIL formats".
    reader.finish();

    // QCOMPARE leaves the function at the first difference, so the values after it are not looked
    // at in that run.
    QCOMPARE(seen, lines);
    QCOMPARE(warned, warnings);
    QCOMPARE(percents, progress);
    QCOMPARE(lastProgressSeen, lastProgress);
    QCOMPARE(reader.announcedFrames(), announced);
    QCOMPARE(reader.aborted(), aborted);
    QCOMPARE(reader.clipped(), clipping);
    QCOMPARE(reader.worstClip().samples, clipped);
    QCOMPARE(reader.inputEndedEarly(), endedEarly);
}

// A stage is judged by the samples clipped against the samples it makes in a second, its rate
// times its channels. The rows expect the input's clipping as Input, that of the channels effect
// as Mixing, and that of rate and dither at the output's rate as Output.
void TestSoxOutputReader::worstClipInItsOwnTerms_data()
{
    QTest::addColumn<QByteArray>("said");
    QTest::addColumn<ConversionResult::ClipStage>("stage");
    QTest::addColumn<quint64>("samples");
    using Stage = ConversionResult::ClipStage;
    const QByteArray chain = "sox INFO sox: effects chain: input        44100Hz  2 channels\n"
                             "sox INFO sox: effects chain: channels     44100Hz  1 channels\n"
                             "sox INFO sox: effects chain: rate          8000Hz  1 channels\n"
                             "sox INFO sox: effects chain: dither        8000Hz  1 channels\n"
                             "sox INFO sox: effects chain: output        8000Hz  1 channels\n";
    // Of the input's 176,400 samples a second 70,844 clip, of the output's
    // 8,000 only 866: the input is by far the worst.
    QTest::newRow("a float input far above full scale")
        << chain
               + "sox WARN rate: rate clipped 866 samples; decrease volume?\n"
                 "sox WARN dither: dither clipped 766 samples; decrease volume?\n"
                 "sox WARN sox: `in.wav' input clipped 70844 samples\n"
        << Stage::Input << quint64(70844);
    // Both stages work at 8000 samples a second, so the larger count wins: 5312 over 4980. They
    // are not added up to 10292.
    QTest::newRow("a square wave the rate change clips")
        << chain
               + "sox WARN rate: rate clipped 5312 samples; decrease volume?\n"
                 "sox WARN dither: dither clipped 4980 samples; decrease volume?\n"
        << Stage::Output << quint64(5312);
    // The channels effect makes 44100 samples a second, of which 3000 are about 7 in 100. The 20
    // of the rate effect are 1 in 400 of its 8000.
    QTest::newRow("channels mixed beyond full scale")
        << chain
               + "sox WARN channels: channels clipped 3000 samples; decrease volume?\n"
                 "sox WARN rate: rate clipped 20 samples; decrease volume?\n"
        << Stage::Mixing << quint64(3000);
    // Unknown is not None: something clipped, but the stage cannot be weighed without its rate, so
    // no count is given either.
    QTest::newRow("clipping without the chain it happened in")
        << QByteArray("sox WARN rate: rate clipped 866 samples; decrease volume?\n")
        << Stage::Unknown << quint64(0);
    // The chain alone must not count as clipping, though it names the same stages as the messages
    // do.
    QTest::newRow("no clipping") << chain << Stage::None << quint64(0);
    // SoX_ng speaks as sox_ng.
    QByteArray ngChain = chain;
    // Changes the part that speaks in all five lines of the copy. The program's name before the
    // level stays "sox", so the two names differ and the reader must not expect them to be the
    // same.
    ngChain.replace("sox INFO sox:", "sox INFO sox_ng:");
    QTest::newRow("a float input far above full scale, as SoX_ng says it")
        << ngChain
               + "sox WARN rate: rate clipped 866 samples; decrease volume?\n"
                 "sox WARN sox_ng: `in.wav' input clipped 70844 samples\n"
        << Stage::Input << quint64(70844);
    // One sample beyond full scale, clipped again at the same rate: the
    // input's own sample is where it began, whichever order SoX says them in.
    const QByteArray sameRate = "sox INFO sox: effects chain: input         8000Hz  1 channels\n"
                                "sox INFO sox: effects chain: dither        8000Hz  1 channels\n"
                                "sox INFO sox: effects chain: output        8000Hz  1 channels\n";
    // Both shares are 1 in 8000, a tie. Dither is named first here, so keeping the first of two
    // equals would give Output; the expected stage is Input.
    QTest::newRow("one sample clipped at the input and again at the output")
        << sameRate
               + "sox WARN dither: dither clipped 1 samples; decrease volume?\n"
                 "sox WARN sox: `in.wav' input clipped 1 samples\n"
        << Stage::Input << quint64(1);
}

// The stage whose clipping spoilt the largest share of what it makes, in
// the terms of what it makes.
void TestSoxOutputReader::worstClipInItsOwnTerms()
{
    QFETCH(QByteArray, said);
    QFETCH(ConversionResult::ClipStage, stage);
    QFETCH(quint64, samples);
    SoxOutputReader reader;
    // The rows leave out the line SoX says its name in, so it is put in front here. Everything
    // arrives as one piece.
    reader.feed("sox:      SoX v14.4.2\n" + said);
    reader.finish();
    QCOMPARE(reader.worstClip().stage, stage);
    QCOMPARE(reader.worstClip().samples, samples);
}

// A row holds one message without its line end, the reason it stands for and the words to show.
// Those words start after the part that speaks and, where the message is about opening a file,
// after the file's name as well.
void TestSoxOutputReader::failureReason_data()
{
    QTest::addColumn<QByteArray>("said");
    QTest::addColumn<ConversionResult::SoxReason>("reason");
    QTest::addColumn<QString>("text"); // SoX's own words for it
    using Reason = ConversionResult::SoxReason;
    // As SoX 14.4.2 says it of each kind of file.
    const QByteArray opening = "sox FAIL formats: can't open input file `in.wav': ";
    QTest::newRow("a text file") << opening + "WAVE: RIFF header not found" << Reason::NotWav
                                 << "WAVE: RIFF header not found";
    QTest::newRow("a RIFF file without a format chunk")
        << opening + "WAVE chunk fmt not found" << Reason::DamagedHeader
        << "WAVE chunk fmt not found";
    QTest::newRow("no data chunk") << opening + "Could not find data chunk."
                                   << Reason::DamagedHeader << "Could not find data chunk.";
    // There is no "can't open input file" in front here, so the file's name is part of the
    // sentence and stays in the text.
    QTest::newRow("a file of no type SoX knows")
        << QByteArray("sox FAIL formats: can't determine type of file `in.xyz'")
        << Reason::NotSoundFile << "can't determine type of file `in.xyz'";
    // The reason has quotes of its own. The one after MP3 is followed by a space and not by ": ",
    // so it must not be taken for the end of the file's name.
    QTest::newRow("MP3 in a WAV file")
        << opening + "WAV file encoding `MP3' is not supported" << Reason::UnknownCoding
        << "WAV file encoding `MP3' is not supported";
    QTest::newRow("a coding of no known number")
        << opening + "Unknown WAV file encoding (type 1234)" << Reason::UnknownCoding
        << "Unknown WAV file encoding (type 1234)";
    // The colon after the bracket belongs to the reason. Cutting the text at the last ": " would
    // leave only "samplesPerBlock(500) incompatible with blockAlign(256)".
    QTest::newRow("IMA ADPCM blocks that cannot hold their count")
        << opening + "format[IMA ADPCM]: samplesPerBlock(500) incompatible with blockAlign(256)"
        << Reason::DamagedHeader
        << "format[IMA ADPCM]: samplesPerBlock(500) incompatible with blockAlign(256)";
    QTest::newRow("12-bit samples")
        << QByteArray("sox FAIL sox: `in.wav' this handler does not support this data size: "
                      "Unsupported data format")
        << Reason::Undecodable
        << "`in.wav' this handler does not support this data size: Unsupported data format";
    QTest::newRow("a header cut inside its format chunk")
        << opening + "Sorry, don't understand .wav size" << Reason::CutShort
        << "Sorry, don't understand .wav size";
    QTest::newRow("a file that cannot be read")
        << opening + "Permission denied" << Reason::CannotOpen << "Permission denied";
    // The name itself holds a quote, a colon and a known reason. Cutting at the first "': " would
    // give "RIFF header not found.wav': Permission denied" and so NotWav. The name ends at the
    // last "': ", which leaves "Permission denied".
    QTest::newRow("a name that reads like a reason")
        << QByteArray("sox FAIL formats: can't open input file `a': RIFF header not found.wav': "
                      "Permission denied")
        << Reason::CannotOpen << "Permission denied";
    // SoX_ng's words where they differ from 14.4.2's.
    QTest::newRow("a header cut short, as SoX_ng says it")
        << opening + "file is truncated" << Reason::CutShort << "file is truncated";
    QTest::newRow("MP3 in a WAV file, as SoX_ng says it")
        << opening + "file encoding 0x0055 (MP3) is not supported" << Reason::UnknownCoding
        << "file encoding 0x0055 (MP3) is not supported";
    QTest::newRow("no channels, as SoX_ng says it")
        << opening + "channel count is zero" << Reason::DamagedHeader << "channel count is zero";
    QTest::newRow("20 valid bits in 24")
        << opening + "WAVE file fmt with padded samples is not supported yet" << Reason::Undecodable
        << "WAVE file fmt with padded samples is not supported yet";
    QTest::newRow("GSM blocks of another count")
        << opening + "format[GSM 6.10]: expects samplesPerBlock(300) = 320" << Reason::DamagedHeader
        << "format[GSM 6.10]: expects samplesPerBlock(300) = 320";
    QTest::newRow("text named .aiff")
        << opening + "AIFF header does not begin with magic word `FORM'" << Reason::NotOfItsType
        << "AIFF header does not begin with magic word `FORM'";
    QTest::newRow("text named .w64")
        << opening + "Format not recognised." << Reason::NotOfItsType << "Format not recognised.";
    // A reason that matches none of the known ones still has its words passed on, without the name
    // in front of them.
    QTest::newRow("a reason of SoX's own after the name")
        << opening + "this file is odd" << Reason::Other << "this file is odd";
    QTest::newRow("anything else")
        << QByteArray("sox FAIL rate: out of memory") << Reason::Other << "out of memory";
}

// Puts the row's message between the line SoX says its name in and a second failure. That second
// one would give Other and "could not open input" if a later failure replaced the first.
void TestSoxOutputReader::failureReason()
{
    QFETCH(QByteArray, said);
    QFETCH(ConversionResult::SoxReason, reason);
    QFETCH(QString, text);
    SoxOutputReader reader;
    // The first failure tells; what SoX says after it follows from it.
    reader.feed("sox:      SoX v14.4.2\n" + said + "\nsox FAIL sox: could not open input\n");
    reader.finish();
    QCOMPARE(reader.failure(), reason);
    QCOMPARE(reader.failureText(), text);
}

// A row is one line, how often it is repeated and the size of the pieces the whole is cut into.
// The warning that the test feeds at the end is counted in "lines" as well.
void TestSoxOutputReader::floodStaysBounded_data()
{
    QTest::addColumn<QByteArray>("line"); // printed again and again
    QTest::addColumn<int>("times");
    QTest::addColumn<int>("pieceBytes"); // as the pipe hands it on
    QTest::addColumn<QString>("first");  // the first line passed on
    QTest::addColumn<int>("lines");      // lines passed on, the warning after the flood among them
    QTest::addColumn<int>("redraws");
    // The kept bytes are all ASCII, one character each, and the ellipsis adds one more. That makes
    // MaxLineBytes + 1 characters, the most the test allows.
    const QString cut = QString(SoxOutputReader::MaxLineBytes, QLatin1Char('x')) + QChar(0x2026);
    // 32 MB in reads of 64 kB, a pipe's size.
    QTest::newRow("one line of 32 MB")
        << QByteArray(1024, 'x') << 32 * 1024 << 65536 << cut << 2 << 0;
    // A line is 42 bytes, so a piece of 65536 holds 1560 of them and 16 bytes of the next. Most
    // pieces therefore end inside a line, which has to be joined with the start of the following
    // piece.
    const QByteArray many = "/usr/bin/sox INFO flood: one line of many\n";
    // The two beyond the million are the warning and an empty line. The flood already ends in a
    // newline, so the newline fed in front of the warning ends a line with nothing in it, which is
    // passed on too.
    QTest::newRow("a million lines")
        << many << 1000000 << 65536 << QString::fromLatin1(many.trimmed()) << 1000000 + 2 << 0;
    // Starts with a carriage return and has no line end, so each copy is completed by the next
    // one. The last is completed by the newline fed after the flood.
    const QByteArray redraw = "\rIn:1.00% 00:00:00.10 [00:00:09.90] Out:800 [ ====|==== ] Clip:0  ";
    // A piece of one byte can complete one redraw at most, so all 10000 must be reported. In
    // larger pieces only the last redraw of each would be. No line is passed on during the flood,
    // which makes the warning the first.
    QTest::newRow("the progress line redrawn, a byte a read")
        << redraw << 10000 << 1 << Warning << 1 << 10000;
}

// However much SoX prints, a line passed on is cut at the bound, and the
// lines after it come whole.
void TestSoxOutputReader::floodStaysBounded()
{
    QFETCH(QByteArray, line);
    QFETCH(int, times);
    QFETCH(int, pieceBytes);
    QFETCH(QString, first);
    QFETCH(int, lines);
    QFETCH(int, redraws);

    SoxOutputReader reader;
    qsizetype longest = 0;
    int passed = 0;
    // The flood's lines are all alike: the first and the last tell.
    QString firstSeen;
    QString lastSeen;
    int redrawn = 0;
    int batches = 0;
    // Counts the signals apart from the lines in them, so that a signal for each single line would
    // show. As in read(), "lines" here is the batch and not the expected number.
    connect(&reader, &SoxOutputReader::lines, this, [&](const SoxOutputReader::Lines &lines) {
        ++batches;
        for (const SoxOutputReader::Line line : lines) {
            const QString text = line.text();
            longest = qMax(longest, text.size());
            // Compares the count before raising it, so the text is stored for the very first line
            // and the line is counted either way.
            if (passed++ == 0)
                firstSeen = text;
            lastSeen = text;
        }
    });
    connect(&reader, &SoxOutputReader::progress, this, [&redrawn] { ++redrawn; });
    const QByteArray flood = line.repeated(times);
    int pieces = 0;
    // The newlines fed so far. Carriage returns are left out, as the redraws they complete are
    // reported as progress and not as lines.
    qsizetype ended = 0;
    for (qsizetype at = 0; at < flood.size(); at += pieceBytes) {
        const QByteArray piece = flood.mid(at, pieceBytes);
        ended += piece.count('\n');
        reader.feed(piece);
        ++pieces;
        // Whatever a piece ends is passed on with it, in one go: the reader
        // keeps none of it.
        QCOMPARE(passed, ended);
        // Holds if a piece causes one signal at most. The piece just fed is already counted, so
        // the first one may cause a signal too.
        QVERIFY(batches <= pieces);
    }
    // The newline in front ends whatever the flood left open: the line of 32 MB or the last
    // redraw. Without it the warning would be joined to that and lost.
    reader.feed('\n' + Warning.toLatin1() + '\n');
    reader.finish();

    // Shows the length found when it fails, which the plain QVERIFY would not.
    QVERIFY2(longest <= SoxOutputReader::MaxLineBytes + 1, qPrintable(QString::number(longest)));
    QCOMPARE(passed, lines);
    QCOMPARE(redrawn, redraws);
    QCOMPARE(firstSeen, first);
    // The line after the flood must come through unchanged and still be understood, so that a cut
    // line leaves nothing behind that would spoil the next.
    QCOMPARE(lastSeen, Warning);
    QVERIFY(reader.inputEndedEarly());
}

// Sets up no application object. None is needed, as the signals reach their lambdas by direct
// calls in the same thread and no event loop has to run.
QTEST_APPLESS_MAIN(TestSoxOutputReader)
#include "tst_SoxOutputReader.moc"
