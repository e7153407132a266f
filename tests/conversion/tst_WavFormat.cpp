#include "conversion/WavFormat.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

namespace {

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

QByteArray chunk(const QByteArray &id, const QByteArray &body, qint64 claimed = -1)
{
    QByteArray bytes = id + le32(quint32(claimed < 0 ? body.size() : claimed)) + body;
    if (body.size() & 1)
        bytes += '\0';
    return bytes;
}

QByteArray imaFormat(quint16 channels = 1, quint32 rate = 8000)
{
    return chunk("fmt ", le16(WavFormat::ImaAdpcm) + le16(channels) + le32(rate) + le32(4055)
                             + le16(256) + le16(4) + le16(2) + le16(505));
}

QByteArray riff(const QByteArray &chunks, qint64 claimed = -1)
{
    return "RIFF" + le32(quint32(claimed < 0 ? chunks.size() + 4 : claimed)) + "WAVE" + chunks;
}

} // namespace

class TestWavFormat : public QObject {
    Q_OBJECT

private slots:
    void read_data();
    void read();
};

void TestWavFormat::read_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("complete");
    QTest::addColumn<quint32>("frames");

    const QByteArray twoBlocks(512, 'a');
    QTest::newRow("IMA ADPCM with a fact chunk")
        << riff(imaFormat() + chunk("fact", le32(1000)) + chunk("data", twoBlocks)) << "" << true
        << 1000u;
    QTest::newRow("without a fact chunk the blocks tell the length")
        << riff(imaFormat() + chunk("data", twoBlocks)) << "" << true << 1010u;
    QTest::newRow("an odd-sized chunk before the data is padded")
        << riff(imaFormat() + chunk("LIST", "abc") + chunk("data", twoBlocks)) << "" << true
        << 1010u;
    QTest::newRow("data cut short of what its header says")
        << riff(imaFormat() + chunk("data", twoBlocks, 4096)) << "" << false << 8080u;
    QTest::newRow("RIFF size beyond the end of the file")
        << riff(imaFormat() + chunk("data", twoBlocks), 100000) << "" << false << 1010u;
    QTest::newRow("no RIFF header")
        << QByteArray("just some text\n") << "no RIFF WAVE header" << false << 0u;
    QTest::newRow("no format chunk")
        << riff(chunk("data", twoBlocks)) << "no format chunk" << false << 0u;
    QTest::newRow("no data chunk") << riff(imaFormat()) << "no data chunk" << false << 0u;
    QTest::newRow("format chunk cut short") << riff(chunk("fmt ", le16(WavFormat::ImaAdpcm)))
                                            << "format chunk cut short" << false << 0u;
}

void TestWavFormat::read()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, error);
    QFETCH(bool, complete);
    QFETCH(quint32, frames);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("file.wav"));
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(file);
    out.close();

    const WavFormat format = WavFormat::read(path);
    QCOMPARE(format.error, error);
    QCOMPARE(format.complete, complete);
    QCOMPARE(format.frames, frames);
    if (error.isEmpty()) {
        QCOMPARE(format.formatTag, WavFormat::ImaAdpcm);
        QCOMPARE(format.channels, quint16(1));
        QCOMPARE(format.sampleRate, 8000u);
        QCOMPARE(format.blockAlign, quint16(256));
        QCOMPARE(format.bitsPerSample, quint16(4));
    }
}

QTEST_APPLESS_MAIN(TestWavFormat)
#include "tst_WavFormat.moc"
