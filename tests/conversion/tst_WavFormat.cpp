// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversion/WavFormat.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <utility>

namespace {

// Returns the value's two bytes low byte first whatever the host's byte order, so the files built
// here are the same on every machine.
QByteArray le16(quint16 value)
{
    QByteArray bytes(2, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

QByteArray le32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// Builds one chunk: id, 32-bit size, body. A negative claimed writes the body's real size; any
// other value, 0 included, goes into the header as it is, so a row can make the header lie about
// the bytes that follow.
QByteArray chunk(const QByteArray &id, const QByteArray &body, qint64 claimed = -1)
{
    QByteArray bytes = id + le32(quint32(claimed < 0 ? body.size() : claimed)) + body;
    // The pad byte follows the real body size, not the claimed one, and the size field does not
    // count it: a body of 3 bytes gets size 3 and takes up 4.
    if (body.size() & 1)
        bytes += '\0';
    return bytes;
}

// One 256-byte mono block is a 4-byte header holding one sample, then two samples a byte: (256 -
// 4) * 2 + 1 = 505. Rows pass a smaller samplesPerBlock to make the format's count differ from the
// room in the block.
QByteArray imaFormat(quint16 channels = 1, quint32 rate = 8000, quint16 samplesPerBlock = 505)
{
    return chunk("fmt ", le16(WavFormat::ImaAdpcm) + le16(channels) + le32(rate) + le32(4055)
                             + le16(256) + le16(4) + le16(2) + le16(samplesPerBlock));
}

QByteArray riff(const QByteArray &chunks, qint64 claimed = -1)
{
    // The RIFF size leaves out its own 8-byte header but counts the four bytes of "WAVE", hence
    // the 4 added to the chunks.
    return "RIFF" + le32(quint32(claimed < 0 ? chunks.size() + 4 : claimed)) + "WAVE" + chunks;
}

// The byte rate comes from the channels and 16-bit samples, while blockAlign is taken as given, so
// a caller can make it disagree. One channel needs 2 passed for it.
QByteArray pcmFormat(quint16 channels = 2, quint32 rate = 44100, quint16 blockAlign = 4)
{
    return chunk("fmt ", le16(WavFormat::Pcm) + le16(channels) + le32(rate)
                             + le32(rate * channels * 2) + le16(blockAlign) + le16(16));
}

// 256-byte blocks of 500 samples with the seven standard coefficient pairs,
// as SoX writes them at 8 kHz.
QByteArray msAdpcmFormat(quint16 samplesPerBlock = 500)
{
    QByteArray coefficients;
    // Negative coefficients go through quint16 and keep their two's complement bits, so -256 is
    // stored as 0xFF00.
    for (const auto &[first, second] :
         {std::pair{256, 0}, {512, -256}, {0, 0}, {192, 64}, {240, 0}, {460, -208}, {392, -232}})
        coefficients += le16(quint16(first)) + le16(quint16(second));
    // The 32 is the size of the extension after it: 2 bytes of samples per block, 2 for the number
    // of pairs and 7 * 4 of coefficients. Another pair would change both the 7 and the 32.
    return chunk("fmt ", le16(WavFormat::MsAdpcm) + le16(1) + le32(8000) + le32(4096) + le16(256)
                             + le16(4) + le16(32) + le16(samplesPerBlock) + le16(7) + coefficients);
}

QByteArray gsmFormat()
{
    return chunk("fmt ", le16(WavFormat::Gsm610) + le16(1) + le32(8000) + le32(1625) + le16(65)
                             + le16(0) + le16(2) + le16(320));
}

QByteArray emptyChunks(int count)
{
    // Each empty chunk is just its 8-byte header, so the count alone sets how many steps the
    // reader has to walk.
    return chunk("JUNK", {}).repeated(count);
}

} // namespace

// Data-driven: read() runs once for each row of read_data(), with a file built in memory and the
// values expected from reading it.
class TestWavFormat : public QObject {
    Q_OBJECT

private slots:
    void read_data();
    void read();
};

using Length = WavFormat::Length;
using Problem = WavFormat::Problem;

void TestWavFormat::read_data()
{
    // Rows stream their values in the order of these columns, and read() fetches them by these
    // names, so a new column has to be added to every row and to read().
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<WavFormat::Problem>("problem");
    QTest::addColumn<bool>("complete");
    QTest::addColumn<Length>("length");
    QTest::addColumn<quint64>("dataBytes");
    QTest::addColumn<quint64>("frames");
    QTest::addColumn<quint64>("written"); // the frames its writer put in

    // Exactly two blocks of 256 bytes, the block size of both ADPCM formats here.
    const QByteArray twoBlocks(512, 'a');
    // frames is what the blocks decode to, 2 * 505 = 1010, while written takes the fact chunk's
    // 1000, which fits within them.
    QTest::newRow("IMA ADPCM blocks decode to their end, past the fact chunk's count")
        << riff(imaFormat() + chunk("fact", le32(1000)) + chunk("data", twoBlocks)) << Problem::None
        << true << Length::Consistent << quint64(512) << quint64(1010) << quint64(1000);
    QTest::newRow("without a fact chunk the blocks tell the length")
        << riff(imaFormat() + chunk("data", twoBlocks)) << Problem::None << true
        << Length::Consistent << quint64(512) << quint64(1010) << quint64(1010);
    // 0xFFFFFFFF exceeds the 1010 frames the blocks can hold, so written falls back to the decoded
    // count.
    QTest::newRow("a fact count more than the blocks hold is not believed")
        << riff(imaFormat() + chunk("fact", le32(0xFFFFFFFF)) + chunk("data", twoBlocks))
        << Problem::None << true << Length::Consistent << quint64(512) << quint64(1010)
        << quint64(1010);
    // The 104 bytes left give (104 - 4) * 2 + 1 = 201 samples.
    QTest::newRow("a last block cut short holds what it holds")
        << riff(imaFormat() + chunk("data", QByteArray(256 + 104, 'a'))) << Problem::None << true
        << Length::Consistent << quint64(360) << quint64(505 + 201) << quint64(505 + 201);
    // The 3-byte body is followed by a pad byte. A reader that did not skip it would look for the
    // next chunk id one byte early and miss the data chunk.
    QTest::newRow("an odd-sized chunk before the data is padded")
        << riff(imaFormat() + chunk("LIST", "abc") + chunk("data", twoBlocks)) << Problem::None
        << true << Length::Consistent << quint64(512) << quint64(1010) << quint64(1010);
    // 4003 bytes at 4 a frame make 1000 frames with 3 bytes over. dataBytes keeps the odd 3 but
    // not the pad byte.
    QTest::newRow("PCM frames are whole sample frames")
        << riff(pcmFormat() + chunk("data", QByteArray(4003, 'a'))) << Problem::None << true
        << Length::Consistent << quint64(4003) << quint64(1000) << quint64(1000);
    // With a block align of 0, the frame size has to come from the channels and bits per sample, 2
    // * 2 = 4 bytes; dividing by the field would be a division by zero.
    QTest::newRow("PCM frames are the bytes of its samples, whatever the block align says")
        << riff(pcmFormat(2, 44100, 0) + chunk("data", QByteArray(4003, 'a'))) << Problem::None
        << true << Length::Consistent << quint64(4003) << quint64(1000) << quint64(1000);
    QTest::newRow("MS ADPCM blocks hold the format's samples per block, past the fact count")
        << riff(msAdpcmFormat() + chunk("fact", le32(700)) + chunk("data", twoBlocks))
        << Problem::None << true << Length::Consistent << quint64(512) << quint64(1000)
        << quint64(700);
    // A mono block starts with a 7-byte header that holds two samples, so 57 bytes give (57 - 7) *
    // 2 + 2 = 102. A full block gives (256 - 7) * 2 + 2 = 500 in the same way.
    QTest::newRow("an MS ADPCM last block cut short holds two samples a byte after its header")
        << riff(msAdpcmFormat() + chunk("data", QByteArray(256 + 57, 'a'))) << Problem::None << true
        << Length::Consistent << quint64(313) << quint64(500 + 102) << quint64(500 + 102);
    // Three whole blocks give 3 * 320 = 960 frames and the 40 bytes after them add none, though
    // they still count in the 235 data bytes.
    QTest::newRow("GSM 6.10 blocks of 65 bytes hold 320 samples, one cut short none")
        << riff(gsmFormat() + chunk("fact", le32(900))
                + chunk("data", QByteArray(3 * 65 + 40, 'a')))
        << Problem::None << true << Length::Consistent << quint64(235) << quint64(960)
        << quint64(900);
    QTest::newRow("a hundred thousand empty chunks before the data are all walked")
        << riff(pcmFormat() + emptyChunks(100000) + chunk("data", QByteArray(4000, 'a')))
        << Problem::None << true << Length::Consistent << quint64(4000) << quint64(1000)
        << quint64(1000);
    // SoX decodes the format's count from each block, whatever room is left.
    QTest::newRow("IMA ADPCM blocks of fewer samples than they have room for")
        << riff(imaFormat(1, 8000, 497) + chunk("data", twoBlocks)) << Problem::None << true
        << Length::Consistent << quint64(512) << quint64(994) << quint64(994);
    // The 12 bytes have room for (12 - 4) * 2 + 1 = 17 samples, fewer than the count of 25, so all
    // 17 are kept.
    QTest::newRow("an IMA ADPCM last block cut short within the count holds what it holds")
        << riff(imaFormat(1, 8000, 25) + chunk("data", QByteArray(256 + 12, 'a'))) << Problem::None
        << true << Length::Consistent << quint64(268) << quint64(25 + 17) << quint64(25 + 17);
    // Here 100 bytes have room for 193 samples, more than 25, and nothing follows to fill up the
    // block, so only the first block's 25 remain.
    QTest::newRow("an IMA ADPCM last block with room for more than the count decodes to nothing")
        << riff(imaFormat(1, 8000, 25) + chunk("data", QByteArray(256 + 100, 'a'))) << Problem::None
        << true << Length::Consistent << quint64(356) << quint64(25) << quint64(25);
    // The counts used in the other IMA rows, 505, 497 and 25, are each one more than a multiple of
    // 8; 500 is not. The file still reads without a problem and reports its data bytes, but no
    // frames.
    QTest::newRow("an IMA ADPCM count SoX refuses tells no length")
        << riff(imaFormat(1, 8000, 500) + chunk("data", twoBlocks)) << Problem::None << true
        << Length::Consistent << quint64(512) << quint64(0) << quint64(0);
    // The data header claims 4096 bytes and 512 are there. Frames are counted from the bytes
    // present.
    QTest::newRow("data cut short of what its header says")
        << riff(imaFormat() + chunk("data", twoBlocks, 4096)) << Problem::None << false
        << Length::PastEnd << quint64(512) << quint64(1010) << quint64(1010);
    // A recorder that never came back to the header leaves the RIFF size of
    // a file without sound.
    const qint64 headerOnly = 4 + pcmFormat().size() + 8;
    // headerOnly is 36: "WAVE", the 24-byte format chunk and the data header. The RIFF size thus
    // ends right where the sound starts, and the 4000 bytes beyond it are taken as the data.
    QTest::newRow("data size 0 with sound following")
        << riff(pcmFormat() + chunk("data", QByteArray(4000, 'a'), 0), headerOnly) << Problem::None
        << false << Length::Unset << quint64(4000) << quint64(1000) << quint64(1000);
    // The sound's first bytes pass for an 8-byte JUNK chunk, but what follows does not go on as
    // chunks to the end of the file. Looking only at the first header would wrongly take the data
    // for empty.
    QTest::newRow("data size 0 with sound that begins like a chunk header")
        << riff(pcmFormat() + chunk("data", "JUNK" + le32(8) + QByteArray(3992, 'a'), 0),
                headerOnly)
        << Problem::None << false << Length::Unset << quint64(4000) << quint64(1000)
        << quint64(1000);
    QTest::newRow("data size 0 and a RIFF size of all ones with sound following")
        << riff(pcmFormat() + chunk("data", QByteArray(4000, 'a'), 0), 0xFFFFFFFF) << Problem::None
        << false << Length::Unset << quint64(4000) << quint64(1000) << quint64(1000);
    // A size of 0 is the truth where the RIFF size says the file is whole,
    // or chunks follow it to the end.
    const QByteArray list = chunk("LIST", "INFOINAM" + le32(10) + "ring tone\0");
    QTest::newRow("data size 0, a LIST chunk after it and a RIFF size that says so")
        << riff(pcmFormat() + chunk("data", {}) + list) << Problem::None << true
        << Length::Consistent << quint64(0) << quint64(0) << quint64(0);
    // The LIST chunk ends exactly at the end of the file, which confirms the data size of 0. The
    // RIFF size still does not match the file, so complete is false while length stays Consistent.
    QTest::newRow("data size 0 and a LIST chunk after it, the RIFF size all ones")
        << riff(pcmFormat() + chunk("data", {}) + list, 0xFFFFFFFF) << Problem::None << false
        << Length::Consistent << quint64(0) << quint64(0) << quint64(0);
    // The first data chunk is the one that counts, even when it is empty; the 4000 bytes in the
    // second add nothing.
    QTest::newRow("an empty data chunk, then one with the sound")
        << riff(pcmFormat() + chunk("data", {}) + chunk("data", QByteArray(4000, 'a')))
        << Problem::None << true << Length::Consistent << quint64(0) << quint64(0) << quint64(0);
    // SoX reads the last block's bytes on into the chunk after the data
    // where a whole block's are left; where fewer are, it drops a block
    // that would make more than the format's count.
    const QByteArray after = chunk("LIST", QByteArray(300, 'l'));
    // The last block lacks 156 of its 256 bytes and the LIST chunk supplies 308, so it decodes as
    // a whole block: 25 + 25 = 50. dataBytes stays at the data chunk's own 356.
    QTest::newRow("an IMA ADPCM last block of more than the count, a chunk after it")
        << riff(imaFormat(1, 8000, 25) + chunk("data", QByteArray(256 + 100, 'a')) + after)
        << Problem::None << true << Length::Consistent << quint64(356) << quint64(50)
        << quint64(50);
    // 200 bytes have room for (200 - 7) * 2 + 2 = 388 samples, more than the count of 300, so the
    // block is dropped.
    QTest::newRow("an MS ADPCM last block of more than the count at the end of the file")
        << riff(msAdpcmFormat(300) + chunk("data", QByteArray(256 + 200, 'a'))) << Problem::None
        << true << Length::Consistent << quint64(456) << quint64(300) << quint64(300);
    QTest::newRow("an MS ADPCM last block of more than the count, a chunk after it")
        << riff(msAdpcmFormat(300) + chunk("data", QByteArray(256 + 200, 'a')) + after)
        << Problem::None << true << Length::Consistent << quint64(456) << quint64(600)
        << quint64(600);
    // The 100 bytes and the 10 of the LIST chunk do not reach 256, so the block counts as cut
    // short and gives 193 samples, within the count of 505.
    QTest::newRow("an IMA ADPCM last block cut short, a chunk too small for a block after it")
        << riff(imaFormat(1, 8000, 505) + chunk("data", QByteArray(256 + 100, 'a'))
                + chunk("LIST", "ab"))
        << Problem::None << true << Length::Consistent << quint64(356) << quint64(505 + 193)
        << quint64(505 + 193);
    // Added to an offset in 32 bits, this size would wrap round and seem to end inside the file.
    QTest::newRow("data size 0xFFFFFFFF, counted in 64 bits")
        << riff(imaFormat() + chunk("data", twoBlocks, 0xFFFFFFFF)) << Problem::None << false
        << Length::Unknown << quint64(512) << quint64(1010) << quint64(1010);
    // The chunks and "WAVE" take 552 bytes, so a size of 100 ends inside the data. Only complete
    // suffers: the data chunk's own size is right and is read in full.
    QTest::newRow("RIFF size ending before the data")
        << riff(imaFormat() + chunk("data", twoBlocks), 100) << Problem::None << false
        << Length::Consistent << quint64(512) << quint64(1010) << quint64(1010);
    QTest::newRow("RIFF size beyond the end of the file")
        << riff(imaFormat() + chunk("data", twoBlocks), 100000) << Problem::None << false
        << Length::Consistent << quint64(512) << quint64(1010) << quint64(1010);
    // RIFX is RIFF in big-endian numbers: 16-bit stereo at 44.1 kHz.
    const QByteArray rifxBody = "WAVEfmt "
                                + QByteArray::fromHex("00000010"
                                                      "0001"
                                                      "0002"
                                                      "0000ac44"
                                                      "0002b110"
                                                      "0004"
                                                      "0010")
                                + "data" + QByteArray::fromHex("00000fa3") + QByteArray(4003, 'a');
    // 0xfc8 is 4040: 36 bytes up to the sound, 4003 of sound and the pad byte added here. The data
    // size, 0xfa3, leaves the pad out.
    QByteArray rifx = "RIFX" + QByteArray::fromHex("00000fc8") + rifxBody + '\0';
    QTest::newRow("RIFX") << rifx << Problem::None << true << Length::Consistent << quint64(4003)
                          << quint64(1000) << quint64(1000);
    QByteArray rifxStreamed = rifx;
    rifxStreamed.replace(4, 4, QByteArray(4, '\xff'));
    // Both sizes become all ones, so nothing tells the pad byte from sound: the data runs to the
    // end of the file, 4004 bytes or 1001 frames.
    rifxStreamed.replace(rifx.indexOf("data") + 4, 4, QByteArray(4, '\xff'));
    QTest::newRow("RIFX with streamed sizes")
        << rifxStreamed << Problem::None << false << Length::Unknown << quint64(4004)
        << quint64(1001) << quint64(1001);
    // RF64 keeps its sizes in a ds64 chunk before all others.
    const auto rf64 = [](quint64 riffSize, quint64 dataSize, const QByteArray &sound) {
        // The 64-bit RIFF size comes first and the data size 8 bytes after it. With the 12 zero
        // bytes appended below, the ds64 body is 28 bytes.
        QByteArray sizes(16, '\0');
        qToLittleEndian(riffSize, sizes.data());
        qToLittleEndian(dataSize, sizes.data() + 8);
        // The 32-bit size fields are all ones, which in RF64 sends the reader to ds64 for the real
        // values.
        return "RF64" + le32(0xFFFFFFFF) + "WAVE" + chunk("ds64", sizes + QByteArray(12, '\0'))
               + pcmFormat() + "data" + le32(0xFFFFFFFF) + sound;
    };
    // Bytes before the sound: RIFF header with "WAVE", ds64 header and body, format chunk, data
    // header, 80 in all. Rows take off 8 for the RIFF size, which does not count its own header.
    const qint64 rf64Header = 12 + 8 + 28 + 24 + 8;
    QTest::newRow("RF64") << rf64(rf64Header + 4000 - 8, 4000, QByteArray(4000, 'a'))
                          << Problem::None << true << Length::Consistent << quint64(4000)
                          << quint64(1000) << quint64(1000);
    QTest::newRow("RF64 cut short")
        << rf64(rf64Header + 4000 - 8, 4000, QByteArray(2400, 'a')) << Problem::None << false
        << Length::PastEnd << quint64(2400) << quint64(600) << quint64(600);
    // All ones in 64 bits as well, so the ds64 sizes are no help and the data is taken to the end
    // of the file. Adding an offset to such a size would overflow.
    QTest::newRow("RF64 with a streamed data size")
        << rf64(~quint64(0), ~quint64(0), QByteArray(4000, 'a')) << Problem::None << false
        << Length::Unknown << quint64(4000) << quint64(1000) << quint64(1000);
    // The RIFF size ends where the sound starts, the same case as the plain RIFF file whose header
    // was never filled in.
    QTest::newRow("RF64 with a data size of 0, sound following")
        << rf64(rf64Header - 8, 0, QByteArray(4000, 'a')) << Problem::None << false << Length::Unset
        << quint64(4000) << quint64(1000) << quint64(1000);
    // SoX takes the first format chunk: here stereo, where the second says
    // one channel.
    QTest::newRow("two differing format chunks")
        << riff(pcmFormat(2) + pcmFormat(1, 44100, 2) + chunk("data", QByteArray(4000, 'a')))
        << Problem::None << true << Length::Consistent << quint64(4000) << quint64(1000)
        << quint64(1000);
    // From here on the rows fail to read, and each expects complete false, no data bytes and no
    // frames, with length left at Consistent.
    QTest::newRow("no RIFF header")
        << QByteArray("just some text\n") << Problem::NoRiffHeader << false << Length::Consistent
        << quint64(0) << quint64(0) << quint64(0);
    QTest::newRow("no format chunk")
        << riff(chunk("data", twoBlocks)) << Problem::NoFormatChunk << false << Length::Consistent
        << quint64(0) << quint64(0) << quint64(0);
    QTest::newRow("no data chunk") << riff(imaFormat()) << Problem::NoDataChunk << false
                                   << Length::Consistent << quint64(0) << quint64(0) << quint64(0);
    // The chunk is all there but its size is only 2, too short for the fields of a format.
    QTest::newRow("format chunk cut short")
        << riff(chunk("fmt ", le16(WavFormat::ImaAdpcm))) << Problem::FormatCutShort << false
        << Length::Consistent << quint64(0) << quint64(0) << quint64(0);
    // Here the size says 20 bytes and only 10 follow before the file ends, which gives the same
    // problem as a chunk that is too small.
    QTest::newRow("format chunk cut off by the end of the file")
        << riff(imaFormat().left(8 + 10)) << Problem::FormatCutShort << false << Length::Consistent
        << quint64(0) << quint64(0) << quint64(0);
    // The fact chunk is added outside riff(), so the RIFF size does not cover it. Its missing
    // bytes are no problem of their own; what is reported is that no data chunk was found.
    QTest::newRow("fact chunk cut off by the end of the file")
        << riff(imaFormat()) + "fact" + le32(4) + "ab" << Problem::NoDataChunk << false
        << Length::Consistent << quint64(0) << quint64(0) << quint64(0);
    // A block align of 0 leaves no room even for the 4-byte block header, and has to be caught
    // before the data size is divided by it.
    QTest::newRow("IMA ADPCM blocks too small for their header")
        << riff(chunk("fmt ", le16(WavFormat::ImaAdpcm) + le16(1) + le32(8000) + le32(4055)
                                  + le16(0) + le16(4))
                + chunk("data", twoBlocks))
        << Problem::EmptyBlocks << false << Length::Consistent << quint64(0) << quint64(0)
        << quint64(0);
}

void TestWavFormat::read()
{
    QFETCH(QByteArray, file);
    QFETCH(WavFormat::Problem, problem);
    QFETCH(bool, complete);
    QFETCH(Length, length);
    QFETCH(quint64, dataBytes);
    QFETCH(quint64, frames);
    QFETCH(quint64, written);

    // The directory and the file in it are removed when dir goes out of scope, so it has to
    // outlive the call to WavFormat::read().
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("file.wav"));
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(file);
    // Closing flushes the buffered bytes to disk. Without it, the reader, which opens the file by
    // its path, could find it short.
    out.close();

    const WavFormat format = WavFormat::read(path);
    QCOMPARE(format.problem, problem);
    QCOMPARE(format.complete, complete);
    QCOMPARE(format.length, length);
    QCOMPARE(format.dataBytes, dataBytes);
    QCOMPARE(format.frames, frames);
    QCOMPARE(format.writtenFrames, written);
    // Every IMA row that reads without a problem uses imaFormat() with one channel at 8000 Hz, so
    // the fields can be checked against constants. An IMA row with other values would need columns
    // for them.
    if (format.isWav() && format.formatTag == WavFormat::ImaAdpcm) {
        QCOMPARE(format.channels, quint16(1));
        QCOMPARE(format.sampleRate, 8000u);
        QCOMPARE(format.blockAlign, quint16(256));
        QCOMPARE(format.bitsPerSample, quint16(4));
    }
}

QTEST_APPLESS_MAIN(TestWavFormat)
#include "tst_WavFormat.moc"
