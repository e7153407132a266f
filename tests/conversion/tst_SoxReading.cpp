// SPDX-License-Identifier: GPL-3.0-or-later
#include "ConversionRuns.h"
#include "TestFiles.h"
#include "conversion/PhoneFile.h"
#include "conversion/WavFormat.h"

#include <QDir>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <cmath>
#include <cstring>
#include <functional>

namespace {

// A WAV file whose data chunk is cut by a seventh, inside a block, with a
// header that says so.
QByteArray cutInsideLastBlock(const QByteArray &wav)
{
    const qsizetype data = chunkAt(wav, "data");
    const quint32 kept = le32At(wav, data + 4) * 6 / 7;
    return patched(patched(wav.left(data + 8 + kept), data + 4, kept), 4, quint32(data + kept));
}

// 32-bit float WAV: unlike what SoX writes, it can hold samples beyond full
// scale. The sound goes into every channel alike.
QByteArray floatWav(int rate, int channels, const QList<float> &sound)
{
    QByteArray data;
    for (const float sample : sound)
        for (int channel = 0; channel < channels; ++channel)
            data.append(reinterpret_cast<const char *>(&sample), sizeof sample);
    QByteArray wav = "RIFF....WAVEfmt " + QByteArray(22, '\0') + "data....";
    const auto put16 = [&wav](qsizetype at, quint16 value) {
        qToLittleEndian(value, wav.data() + at);
    };
    const auto put32 = [&wav](qsizetype at, quint32 value) {
        qToLittleEndian(value, wav.data() + at);
    };
    put32(4, quint32(wav.size() - 8 + data.size()));
    put32(16, 18);
    put16(20, 3);
    put16(22, quint16(channels));
    put32(24, quint32(rate));
    put32(28, quint32(rate * channels * 4));
    put16(32, quint16(channels * 4));
    put16(34, 32);
    put32(wav.size() - 4, quint32(data.size()));
    return wav + data;
}

// Samples of a file at full scale, as SoX decodes it.
qsizetype fullScaleSamples(const QString &path)
{
    QProcess decode;
    decode.start(installedSox(),
                 {path, QStringLiteral("-t"), QStringLiteral("s16"), QStringLiteral("-")});
    decode.waitForFinished();
    const QByteArray raw = decode.readAllStandardOutput();
    qsizetype count = 0;
    for (qsizetype at = 0; at + 1 < raw.size(); at += 2) {
        const auto sample = qFromLittleEndian<qint16>(raw.constData() + at);
        count += sample == 32767 || sample == -32768;
    }
    return count;
}

} // namespace

// Every file judged as the SoX on the machine reads it: its length, its
// container, its coding, its clipping.
class TestSoxReading : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void judgedByWhatTheInputHolds_data();
    void judgedByWhatTheInputHolds();
    void lengthAtTheRate_data();
    void lengthAtTheRate();
    void asBareSoxReadsIt_data();
    void asBareSoxReadsIt();
    void everyCodingAsSoxDecodesIt_data();
    void everyCodingAsSoxDecodesIt();
    void clippingCountIsTrue_data();
    void clippingCountIsTrue();

private:
    QTemporaryDir m_dir;
    QString m_input;
    QString m_square;
    QString m_oneSample;
};

void TestSoxReading::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_input = m_dir.filePath(QStringLiteral("stereo.wav"));
    QVERIFY(stereoSound(m_input));
    // Full scale, so resampling must clip it.
    m_square = m_dir.filePath(QStringLiteral("square.wav"));
    QVERIFY(
        sox({QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"),
             QStringLiteral("-c"), QStringLiteral("2"), QStringLiteral("-b"), QStringLiteral("16"),
             m_square, QStringLiteral("synth"), QStringLiteral("2"), QStringLiteral("square"),
             QStringLiteral("440"), QStringLiteral("gain"), QStringLiteral("0")}));
    // One sample, which at 8 kHz makes none.
    m_oneSample = m_dir.filePath(QStringLiteral("one-sample.wav"));
    QVERIFY(sox({QStringLiteral("-r"), QStringLiteral("22050"), QStringLiteral("-n"),
                 QStringLiteral("-b"), QStringLiteral("16"), m_oneSample, QStringLiteral("synth"),
                 QStringLiteral("1s"), QStringLiteral("sine"), QStringLiteral("440")}));
}

void TestSoxReading::judgedByWhatTheInputHolds_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<bool>("ignoreLength");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<qint64>("frames"); // at 8 kHz; -1: the target left as it was
    QTest::addColumn<QString>("said");

    // Two seconds of 16-bit stereo at 44.1 kHz: 16000 samples at 8 kHz.
    const QByteArray wav = contents(m_input);
    const qsizetype data = wav.indexOf("data");
    QVERIFY(data > 0);
    const qsizetype sizeField = data + 4;

    QTest::newRow("a consistent header")
        << wav << false << Outcome::Converted << qint64(16000) << "Converted: target.wav, 8 kHz, 2";
    // A recorder that never came back to the header leaves the RIFF size of
    // a file without sound.
    const QByteArray streamed = patched(patched(wav, sizeField, 0), 4, quint32(data));
    QTest::newRow("data size 0 with the sound following")
        << streamed << true << Outcome::Converted << qint64(16000)
        << "Converted: target.wav, 8 kHz, 2";
    QTest::newRow("data size 0xFFFFFFFF")
        << patched(wav, sizeField, 0xFFFFFFFF) << true << Outcome::Converted << qint64(16000)
        << "Converted: target.wav, 8 kHz, 2";
    // Cut to 1.2 s of its 2 s, as a download that broke off.
    const qsizetype kept = 44100 * 4 * 12 / 10;
    QTest::newRow("an input cut short")
        << wav.left(data + 8 + kept) << true << Outcome::ConvertedWithWarnings << qint64(9600)
        << "ends before its header says";
    // A streamed file's sound may begin with any bytes, those of a chunk's
    // header too.
    QByteArray chunkLike = streamed;
    chunkLike.replace(data + 8, 8, "JUNK" + QByteArray("\x10\0\0\0", 4));
    QTest::newRow("data size 0, the sound beginning like a chunk")
        << chunkLike << true << Outcome::Converted << qint64(16000)
        << "Converted: target.wav, 8 kHz, 2";
    QTest::newRow("one sample, too few to make one at 8 kHz")
        << contents(m_oneSample) << false << Outcome::TooShort << qint64(-1)
        << "too short to make a single sample at 8 kHz";
    QTest::newRow("no samples") << patched(patched(wav.left(data + 8), sizeField, 0), 4,
                                           quint32(data))
                                << false << Outcome::NoSound << qint64(-1) << "holds no sound";
    // After the sound, a chunk that SoX would read as sound if told to read to the end.
    const QByteArray list = "LIST" + QByteArray("\x04\0\0\0", 4) + "INFO";
    QTest::newRow("a LIST chunk after the data")
        << patched(wav + list, 4, quint32(wav.size() + list.size() - 8)) << false
        << Outcome::Converted << qint64(16000) << "Converted: target.wav, 8 kHz, 2";
    QTest::newRow("a full-scale square wave")
        << contents(m_square) << false << Outcome::ConvertedWithWarnings << qint64(16000)
        << "distorted";
}

void TestSoxReading::judgedByWhatTheInputHolds()
{
    QFETCH(QByteArray, input);
    QFETCH(bool, ignoreLength);
    QFETCH(Outcome, outcome);
    QFETCH(qint64, frames);
    QFETCH(QString, said);

    QTemporaryDir scratch;
    const QDir folder(scratch.path());
    const QString in = folder.filePath(QStringLiteral("input.wav"));
    const QString target = folder.filePath(QStringLiteral("target.wav"));
    const QString log = folder.filePath(QStringLiteral("arguments"));
    QVERIFY(writeFile(in, input));
    QVERIFY(writeFile(target, "the target as it was"));
    QVERIFY(
        placeSox(scratch.path(),
                 QStringLiteral("printf '%s\\n' \"$@\" > '%1'\nexec \"$SOX\" \"$@\"").arg(log)));

    const Run run = convert({scratch.path(), in, target, 8000});
    QCOMPARE(run.outcome, outcome);
    QVERIFY2(run.summary.contains(said), qPrintable(run.summary));
    QCOMPARE(contents(log).split('\n').contains("--ignore-length"), ignoreLength);
    QCOMPARE(contents(in), input);
    if (frames < 0) {
        QCOMPARE(contents(target), QByteArray("the target as it was"));
        QVERIFY2(run.summary.contains(QStringLiteral("%1 was left as it was").arg(target)),
                 qPrintable(run.summary));
        return;
    }
    QCOMPARE(phoneHeaderProblem(contents(target), 8000), QString());
    // IMA ADPCM fills its last block of 505 samples.
    const qint64 written = samples(target);
    QVERIFY2(written >= frames && written < frames + 505, qPrintable(QString::number(written)));
}

void TestSoxReading::lengthAtTheRate_data()
{
    QTest::addColumn<int>("samples");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    // The rate change rounds to the nearest sample, up from a half.
    QTest::newRow("3 at 44.1 kHz, 0.54 at 8 kHz") << 3 << 44100 << 8000;
    QTest::newRow("11 at 48 kHz, 1.83 at 8 kHz") << 11 << 48000 << 8000;
    QTest::newRow("1000 at 44.1 kHz, 362.8 at 16 kHz") << 1000 << 44100 << 16000;
    QTest::newRow("7 at 22.05 kHz, 5.08 at 16 kHz") << 7 << 22050 << 16000;
    QTest::newRow("44100 at 44.1 kHz, a whole second at 8 kHz") << 44100 << 44100 << 8000;
}

// The length worked out from the input is the one SoX writes, to the sample.
void TestSoxReading::lengthAtTheRate()
{
    QFETCH(int, samples);
    QFETCH(int, from);
    QFETCH(int, to);
    QTemporaryDir scratch;
    const QString source = QDir(scratch.path()).filePath(QStringLiteral("source.wav"));
    const QString bare = QDir(scratch.path()).filePath(QStringLiteral("bare.wav"));
    QVERIFY(sox({QStringLiteral("-r"), QString::number(from), QStringLiteral("-n"),
                 QStringLiteral("-b"), QStringLiteral("16"), source, QStringLiteral("synth"),
                 QStringLiteral("%1s").arg(samples), QStringLiteral("sine"), QStringLiteral("440"),
                 QStringLiteral("vol"), QStringLiteral("0.5")}));
    QVERIFY(sox({source, QStringLiteral("-r"), QString::number(to), QStringLiteral("-c"),
                 QStringLiteral("1"), QStringLiteral("-e"), QStringLiteral("ima-adpcm"), bare}));
    QCOMPARE(
        QStringLiteral("%1 samples").arg(PhoneFile::expectedFrames(WavFormat::read(source), to)),
        writtenCount(bare).section(QStringLiteral(" in "), 0, 0));
}

void TestSoxReading::asBareSoxReadsIt_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("bareOptions"); // what bare SoX needs to read it as we do
    QTest::addColumn<QString>("said");            // where SoX converts, else where it refuses
    QTest::addColumn<QString>("refused");

    const QDir folder(m_dir.filePath(QStringLiteral("containers")));
    QVERIFY(folder.mkpath(QStringLiteral(".")));
    const QString source = folder.filePath(QStringLiteral("source.wav"));
    QVERIFY(sox({QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("8000"),
                 QStringLiteral("-b"), QStringLiteral("16"), source, QStringLiteral("synth"),
                 QStringLiteral("3"), QStringLiteral("sine"), QStringLiteral("440"),
                 QStringLiteral("vol"), QStringLiteral("0.5")}));
    const auto made = [&](const QStringList &options, const QString &name) {
        const QString file = folder.filePath(name);
        return sox(QStringList{source} + options + QStringList{file}) ? contents(file)
                                                                      : QByteArray();
    };
    const auto cut = [](const QByteArray &file) {
        return file.left(file.size() * 6 / 10);
    };
    const QByteArray wav = contents(source);
    const qsizetype data = chunkAt(wav, "data");
    const QByteArray list = "LIST" + QByteArray("\x1a\0\0\0", 4) + "INFOINAM"
                            + QByteArray("\x0e\0\0\0", 4) + QByteArray("ring tone\0\0\0\0\0", 14);
    const QByteArray empty = patched(wav.left(data + 8), data + 4, 0);
    const QStringList plain;
    const QStringList ignoreLength{QStringLiteral("--ignore-length")};

    QTest::newRow("data size 0, a LIST chunk after it, the RIFF size saying so")
        << patched(empty + list, 4, quint32(empty.size() + list.size() - 8)) << "ring.wav" << plain
        << "holds no sound" << QString();
    QTest::newRow("an empty data chunk, then one with the sound")
        << patched(empty + wav.mid(data), 4, quint32(empty.size() + wav.size() - data - 8))
        << "ring.wav" << plain << "holds no sound" << QString();
    QTest::newRow("data size 0 with the sound following, the RIFF size all ones")
        << patched(patched(wav, data + 4, 0), 4, 0xFFFFFFFF) << "ring.wav" << ignoreLength
        << "Converted: target.wav" << QString();
    const QByteArray rifx =
        made({QStringLiteral("-B"), QStringLiteral("-t"), QStringLiteral("wav")},
             QStringLiteral("rifx.wav"));
    QTest::newRow("RIFX") << rifx << "ring.wav" << plain << "Converted: target.wav" << QString();
    // Streamed: the sizes all ones, as a recorder writes that cannot know them.
    QByteArray rifxStreamed = rifx;
    rifxStreamed.replace(4, 4, QByteArray(4, '\xff'));
    rifxStreamed.replace(rifx.indexOf("data") + 4, 4, QByteArray(4, '\xff'));
    QTest::newRow("RIFX with streamed sizes")
        << rifxStreamed << "ring.wav" << ignoreLength << "Converted: target.wav" << QString();
    QTest::newRow("RIFX cut short")
        << cut(rifx) << "ring.wav" << plain << "ends before its header says" << QString();
    const QByteArray aiff =
        made({QStringLiteral("-t"), QStringLiteral("aiff")}, QStringLiteral("aiff.wav"));
    QTest::newRow("AIFF named .wav, cut short")
        << cut(aiff) << "ring.wav" << plain << "ends before its header says" << QString();
    QTest::newRow("AU named .wav, cut short")
        << cut(made({QStringLiteral("-t"), QStringLiteral("au")}, QStringLiteral("au.wav")))
        << "ring.wav" << plain << "ends before its header says" << QString();
    QTest::newRow("FLAC named .wav, cut short")
        << cut(made({QStringLiteral("-t"), QStringLiteral("flac")}, QStringLiteral("flac.wav")))
        << "ring.wav" << plain << "ends before its header says" << QString();
    const QByteArray w64 =
        made({QStringLiteral("-t"), QStringLiteral("w64")}, QStringLiteral("sound.w64"));
    QTest::newRow("Wave64 named .w64")
        << w64 << "ring.w64" << plain << "Converted: target.wav" << QString();
    QTest::newRow("Wave64 named .wav") << w64 << "ring.wav" << plain << QString()
                                       << "ring.wav: it is no sound file of a type SoX knows";
    // SoX takes the first of two format chunks; the second says twice the rate.
    const qsizetype format = chunkAt(wav, "fmt ");
    const QByteArray twiceTheRate = patched(wav.mid(format, 8 + 16), 12, 16000);
    QByteArray twoFormats = wav.left(data) + twiceTheRate + wav.mid(data);
    QTest::newRow("two differing format chunks")
        << patched(twoFormats, 4, quint32(twoFormats.size() - 8)) << "ring.wav" << plain
        << "Converted: target.wav" << QString();
    // No length at the rate can be worked out from a rate of 0; SoX refuses it.
    QTest::newRow("a rate of 0")
        << patched(wav, format + 8 + 4, 0) << "ring.wav" << plain << QString()
        << "SoX could not convert %1; no file was written. SoX said: \u201cbad input format for "
           "file `%1':";
    // 20 valid bits in 24: SoX 14.4.2 refuses them, SoX_ng converts them.
    QByteArray padded = "RIFF....WAVEfmt "
                        + QByteArray::fromHex("28000000"
                                              "feff"
                                              "0100"
                                              "401f0000"
                                              "005d0000"
                                              "0300"
                                              "1800"
                                              "1600"
                                              "1400"
                                              "04000000"
                                              "01000000"
                                              "000010008000"
                                              "00aa00389b71")
                        + "data" + QByteArray::fromHex("c05d0000") + QByteArray(24000, '\x10');
    QTest::newRow("20 valid bits in 24")
        << patched(padded, 4, quint32(padded.size() - 8)) << "ring.wav" << plain
        << "Converted: target.wav"
        << "ring.wav: SoX knows the coding of its sound, but not in the form it is stored in";
    QTest::newRow("text named .aiff")
        << QByteArray("just some text\n") << "ring.aiff" << plain << QString()
        << "ring.aiff: it is no sound file of the type its name says";
    // Samples without a header: SoX needs their rate, and says so of the file.
    QTest::newRow("raw samples named .raw")
        << wav.mid(data + 8) << "ring.raw" << plain << QString()
        << "SoX could not convert %1; no file was written. SoX said: \u201cbad input format for "
           "file `%1':";
    const QString rf64 = folder.filePath(QStringLiteral("rf64.wav"));
    QVERIFY(QProcess::execute(QStringLiteral("ffmpeg"),
                              {QStringLiteral("-loglevel"), QStringLiteral("error"),
                               QStringLiteral("-y"), QStringLiteral("-i"), source,
                               QStringLiteral("-rf64"), QStringLiteral("always"), rf64})
            == 0);
    QByteArray rf64Streamed = contents(rf64);
    const qsizetype ds64 = rf64Streamed.indexOf("ds64");
    QVERIFY(ds64 > 0);
    rf64Streamed.replace(ds64 + 8, 16, QByteArray(16, '\xff'));
    QTest::newRow("RF64 with streamed sizes")
        << rf64Streamed << "ring.wav" << ignoreLength << "Converted: target.wav" << QString();
    QTest::newRow("RF64") << contents(rf64) << "ring.wav" << plain << "Converted: target.wav"
                          << QString();
    QTest::newRow("RF64 cut short")
        << cut(contents(rf64)) << "ring.wav" << plain << "ends before its header says" << QString();

    // The last block cut short, blocks of fewer samples than their room: SoX
    // 14.4.2 reads the block on into a chunk after it, or drops it at the
    // end of the file, which it says ended early; SoX_ng refuses the count.
    const auto lastBlockCut = [&](const QStringList &coding, quint16 perBlock, bool chunkAfter) {
        QByteArray file = made(coding, QStringLiteral("blocks.wav"));
        const qsizetype format = chunkAt(file, "fmt ");
        qToLittleEndian(perBlock, file.data() + format + 8 + 18);
        const quint16 align = qFromLittleEndian<quint16>(file.constData() + format + 8 + 12);
        const qsizetype at = chunkAt(file, "data");
        const quint32 kept = (le32At(file, at + 4) / align - 1) * align + 200;
        file = patched(file.left(at + 8 + kept), at + 4, kept);
        if (chunkAfter)
            file += "LIST" + QByteArray("\xf8\x03\0\0", 4) + QByteArray(1016, 'l');
        return patched(file, 4, quint32(file.size() - 8));
    };
    const QStringList ima{QStringLiteral("-e"), QStringLiteral("ima-adpcm")};
    const QStringList ms{QStringLiteral("-e"), QStringLiteral("ms-adpcm")};
    const QString blockRefused = QStringLiteral("ring.wav: its header is damaged");
    QTest::newRow("IMA ADPCM of 249 in blocks of 505, the last cut, a chunk after it")
        << lastBlockCut(ima, 249, true) << "ring.wav" << plain << "Converted: target.wav"
        << blockRefused;
    QTest::newRow("IMA ADPCM of 249 in blocks of 505, the last cut at the end of the file")
        << lastBlockCut(ima, 249, false) << "ring.wav" << plain
        << "the input file ends before its header says" << blockRefused;
    QTest::newRow("MS ADPCM of 300 in blocks of 500, the last cut, a chunk after it")
        << lastBlockCut(ms, 300, true) << "ring.wav" << plain << "Converted: target.wav"
        << blockRefused;
    QTest::newRow("MS ADPCM of 300 in blocks of 500, the last cut at the end of the file")
        << lastBlockCut(ms, 300, false) << "ring.wav" << plain
        << "the input file ends before its header says" << blockRefused;
    QTest::newRow("IMA ADPCM, the last block cut at the end of the file")
        << lastBlockCut(ima, 505, false) << "ring.wav" << plain << "Converted: target.wav"
        << QString();
}

// Judged as the SoX on the machine reads the file: where bare SoX converts
// it, the same count of samples; where it refuses, a refusal for its reason.
void TestSoxReading::asBareSoxReadsIt()
{
    QFETCH(QByteArray, input);
    QFETCH(QString, name);
    QFETCH(QStringList, bareOptions);
    QFETCH(QString, said);
    QFETCH(QString, refused);
    QVERIFY(!input.isEmpty());
    QTemporaryDir scratch;
    const QDir folder(scratch.path());
    const QString in = folder.filePath(name);
    const QString ours = folder.filePath(QStringLiteral("target.wav"));
    const QString bare = folder.filePath(QStringLiteral("bare.wav"));
    QVERIFY(writeFile(in, input));

    const Run run = convert({{}, in, ours, 8000});
    QProcess bareSox;
    bareSox.setStandardErrorFile(QProcess::nullDevice());
    bareSox.start(installedSox(),
                  bareOptions
                      + QStringList{in, QStringLiteral("-r"), QStringLiteral("8000"),
                                    QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-e"),
                                    QStringLiteral("ima-adpcm"), bare});
    QVERIFY(bareSox.waitForFinished(60000));
    QCOMPARE(contents(in), input);
    // SoX's words name the file by its name, not the handle SoX read.
    QVERIFY2(!run.summary.contains(QStringLiteral("/proc/")), qPrintable(run.summary));
    if (bareSox.exitCode() != 0) {
        QVERIFY2(!refused.isEmpty(), qPrintable(run.summary));
        QCOMPARE(run.outcome, Outcome::Failed);
        QVERIFY2(run.summary.contains(QString(refused).replace(QStringLiteral("%1"), in)),
                 qPrintable(run.summary));
        return;
    }
    QVERIFY2(!said.isEmpty(), qPrintable(run.summary));
    QVERIFY2(run.summary.contains(said), qPrintable(run.summary));
    // SoX reads a handle, whose name says no type: the command tells it the
    // type the file's name says, where SoX needs it.
    QCOMPARE(run.command.contains(QStringLiteral(" -t w64 ")),
             name.endsWith(QStringLiteral(".w64")));
    // SoX_ng gives a file of no sound a fact count all the same.
    const QByteArray bareFile = contents(bare);
    if (bareFile.size() == chunkAt(bareFile, "data") + 8) {
        QCOMPARE(run.outcome, Outcome::NoSound);
        QVERIFY(!QFileInfo::exists(ours));
        return;
    }
    QVERIFY2(SoxConversion::succeeded(run.outcome), qPrintable(run.summary));
    QCOMPARE(writtenCount(ours), writtenCount(bare));
}

void TestSoxReading::everyCodingAsSoxDecodesIt_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<int>("rate");

    using Encoder = std::function<bool(const QString &source, const QString &file)>;
    const auto bySox = [](const QStringList &options) -> Encoder {
        return [options](const QString &source, const QString &file) {
            return sox(QStringList{source} + options + QStringList{file});
        };
    };
    const auto byFfmpeg = [](const QString &codec) -> Encoder {
        return [codec](const QString &source, const QString &file) {
            return QProcess::execute(QStringLiteral("ffmpeg"),
                                     {QStringLiteral("-loglevel"), QStringLiteral("error"),
                                      QStringLiteral("-y"), QStringLiteral("-i"), source,
                                      QStringLiteral("-c:a"), codec, file})
                   == 0;
        };
    };
    // SoX's IMA ADPCM with a smaller count of samples per block in its
    // header than its blocks have room for: SoX decodes that count.
    const auto fewerPerBlock = [](quint16 perBlock) -> Encoder {
        return [perBlock](const QString &source, const QString &file) {
            if (!sox({source, QStringLiteral("-e"), QStringLiteral("ima-adpcm"), file}))
                return false;
            QByteArray wav = contents(file);
            const qsizetype format = chunkAt(wav, "fmt ");
            qToLittleEndian(perBlock, wav.data() + format + 8 + 18);
            return writeFile(file, wav);
        };
    };
    // Empty chunks before the sound, more than any walk with a limit took.
    const auto afterEmptyChunks = [](int count) -> Encoder {
        return [count](const QString &source, const QString &file) {
            if (!sox({source, QStringLiteral("-b"), QStringLiteral("16"), file}))
                return false;
            const QByteArray wav = contents(file);
            const qsizetype data = chunkAt(wav, "data");
            const QByteArray padded = wav.left(data)
                                      + (QByteArray("JUNK") + QByteArray(4, '\0')).repeated(count)
                                      + wav.mid(data);
            return writeFile(file, patched(padded, 4, quint32(padded.size() - 8)));
        };
    };
    const Encoder byWavoria = [](const QString &source, const QString &file) {
        return convert({{}, source, file, 16000}).outcome == Outcome::Converted;
    };
    struct Coding {
        const char *name;
        Encoder encode;
        int rate;
        int channels;
        // Samples per channel in one of its blocks; for a coding without
        // blocks, in one of the result's.
        int blockSamples;
        bool hasDataChunk = true;
    };
    const Coding codings[] = {
        {"PCM 8-bit",
         bySox({QStringLiteral("-e"), QStringLiteral("unsigned-integer"), QStringLiteral("-b"),
                QStringLiteral("8")}),
         22050, 1, 505},
        {"PCM 16-bit", bySox({QStringLiteral("-b"), QStringLiteral("16")}), 44100, 2, 505},
        {"PCM 24-bit", bySox({QStringLiteral("-b"), QStringLiteral("24")}), 48000, 2, 505},
        {"PCM 32-bit", bySox({QStringLiteral("-b"), QStringLiteral("32")}), 16000, 1, 505},
        {"float", bySox({QStringLiteral("-e"), QStringLiteral("floating-point")}), 44100, 2, 505},
        {"u-law", bySox({QStringLiteral("-e"), QStringLiteral("u-law")}), 8000, 1, 505},
        {"A-law", bySox({QStringLiteral("-e"), QStringLiteral("a-law")}), 8000, 1, 505},
        {"IMA ADPCM in SoX's blocks", bySox({QStringLiteral("-e"), QStringLiteral("ima-adpcm")}),
         22050, 2, 505},
        {"IMA ADPCM in ffmpeg's blocks", byFfmpeg(QStringLiteral("adpcm_ima_wav")), 44100, 2, 1017},
        {"IMA ADPCM made by Wavoria", byWavoria, 16000, 1, 505},
        {"IMA ADPCM of 497 samples in blocks of room for 505", fewerPerBlock(497), 22050, 1, 497},
        {"IMA ADPCM of 473 samples in stereo blocks of room for 505", fewerPerBlock(473), 22050, 2,
         473},
        {"PCM 16-bit after 4095 empty chunks", afterEmptyChunks(4095), 22050, 1, 505},
        {"PCM 16-bit after 100,000 empty chunks", afterEmptyChunks(100000), 22050, 2, 505},
        {"MS ADPCM in SoX's blocks", bySox({QStringLiteral("-e"), QStringLiteral("ms-adpcm")}),
         16000, 1, 500},
        {"MS ADPCM in ffmpeg's blocks", byFfmpeg(QStringLiteral("adpcm_ms")), 48000, 2, 1012},
        {"GSM 6.10", bySox({QStringLiteral("-e"), QStringLiteral("gsm-full-rate")}), 8000, 1, 320},
        // SoX reads it by its contents; the length is then the one SoX announces.
        {"AIFF named .wav", bySox({QStringLiteral("-t"), QStringLiteral("aiff")}), 44100, 2, 505,
         false},
    };

    const QDir folder(m_dir.filePath(QStringLiteral("codings")));
    QVERIFY(folder.mkpath(QStringLiteral(".")));
    int made = 0;
    const auto file = [&folder, &made] {
        return folder.filePath(QStringLiteral("%1.wav").arg(++made));
    };
    for (const Coding &coding : codings) {
        const int block = coding.blockSamples;
        const std::pair<const char *, int> lengths[] = {
            {"one block", block},
            {"whole blocks", 3 * block},
            {"whole blocks and one sample", 3 * block + 1},
            {"an odd length", 2 * block + block / 3 * 2 + 1}};
        QStringList inputs;
        QStringList names;
        for (const auto &[name, samples] : lengths) {
            const QString source = file();
            QVERIFY(sox({QStringLiteral("-r"), QString::number(coding.rate), QStringLiteral("-c"),
                         QString::number(coding.channels), QStringLiteral("-n"),
                         QStringLiteral("-b"), QStringLiteral("16"), source,
                         QStringLiteral("synth"), QStringLiteral("%1s").arg(samples),
                         QStringLiteral("sine"), QStringLiteral("440"), QStringLiteral("sine"),
                         QStringLiteral("660"), QStringLiteral("vol"), QStringLiteral("0.5")}));
            inputs << file();
            names << QLatin1String(name);
            QVERIFY2(coding.encode(source, inputs.last()),
                     qPrintable(QStringLiteral("%1 could not be made").arg(coding.name)));
        }
        if (coding.hasDataChunk) {
            inputs << file();
            QVERIFY(writeFile(inputs.last(), cutInsideLastBlock(contents(inputs[1]))));
            names << QStringLiteral("cut inside its last block");
        }
        for (qsizetype i = 0; i < inputs.size(); ++i)
            for (const int rate : {8000, 16000})
                QTest::addRow("%s, %s, %d kHz", coding.name, qPrintable(names[i]), rate / 1000)
                    << inputs[i] << rate;
    }
}

void TestSoxReading::everyCodingAsSoxDecodesIt()
{
    QFETCH(QString, input);
    QFETCH(int, rate);
    QTemporaryDir scratch;
    const QString ours = QDir(scratch.path()).filePath(QStringLiteral("ours.wav"));
    const QString bare = QDir(scratch.path()).filePath(QStringLiteral("bare.wav"));

    const Run run = convert({{}, input, ours, rate});
    // SoX_ng refuses a count of samples per block below the blocks' room,
    // which SoX 14.4.2 decodes: each is judged by the SoX on the machine.
    if (!sox({input, QStringLiteral("-r"), QString::number(rate), QStringLiteral("-c"),
              QStringLiteral("1"), QStringLiteral("-e"), QStringLiteral("ima-adpcm"), bare})) {
        QCOMPARE(run.outcome, Outcome::Failed);
        QVERIFY2(run.summary.contains(QStringLiteral("its header is damaged")),
                 qPrintable(run.summary));
        return;
    }
    QVERIFY2(run.outcome == Outcome::Converted, qPrintable(run.summary));
    QCOMPARE(phoneHeaderProblem(contents(ours), rate), QString());
    QCOMPARE(writtenCount(ours), writtenCount(bare));
}

void TestSoxReading::clippingCountIsTrue_data()
{
    using Stage = ConversionResult::ClipStage;
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("rate");
    QTest::addColumn<QString>("standIn"); // its commands; empty: the installed sox
    QTest::addColumn<Stage>("stage");     // the worst, whose terms the sentence uses

    QList<float> loud;
    QList<float> spike;
    for (int i = 0; i < 2 * 44100; ++i) {
        const float sine = float(std::sin(2 * M_PI * 440 * i / 44100));
        loud << (sine >= 0 ? 1.5f : -1.5f);
        spike << 0.3f * sine;
    }
    spike[20000] = 1.2f;
    // Every sample of the input lies beyond full scale; of the output's,
    // only those the rate change makes overshoot are clipped again.
    QTest::newRow("a float square wave at one and a half times full scale")
        << floatWav(44100, 2, loud) << 8000 << QString() << Stage::Input;
    QTest::newRow("a full-scale square wave")
        << contents(m_square) << 16000 << QString() << Stage::Output;
    QTest::newRow("one float sample over full scale")
        << floatWav(44100, 2, spike) << 8000 << QString() << Stage::Input;
    // Clipped at the input and again, as much, at the output's rate: the
    // input's own sample is where it began, every time.
    QTest::newRow("one float sample over full scale, at the output's rate")
        << floatWav(8000, 1, {1.5f}) << 8000 << QString() << Stage::Input;
    // A sox that claims more than it wrote, after the real one has converted.
    QTest::newRow("a count beyond what the file holds")
        << contents(m_input) << 8000
        << QStringLiteral(
               "\"$SOX\" \"$@\" || exit\n"
               "echo \"$SOX WARN rate: rate clipped 99999999 samples; decrease volume?\"")
        << Stage::Unknown;
}

// The number of samples the sentence says were clipped is true of the stage
// it names: the input's samples beyond full scale, as many as the input
// holds; or the output's, at most what the file holds and no fewer than it
// holds at full scale.
void TestSoxReading::clippingCountIsTrue()
{
    using Stage = ConversionResult::ClipStage;
    QFETCH(QByteArray, input);
    QFETCH(int, rate);
    QFETCH(QString, standIn);
    QFETCH(Stage, stage);
    QTemporaryDir scratch;
    const QDir folder(scratch.path());
    const QString in = folder.filePath(QStringLiteral("loud.wav"));
    const QString target = folder.filePath(QStringLiteral("target.wav"));
    QVERIFY(writeFile(in, input));
    if (!standIn.isEmpty())
        QVERIFY(placeSox(scratch.path(), standIn));

    const Run run = convert({standIn.isEmpty() ? QString() : scratch.path(), in, target, rate});
    QCOMPARE(run.outcome, Outcome::ConvertedWithWarnings);
    QVERIFY2(run.summary.contains(QStringLiteral("distorted")), qPrintable(run.summary));
    QCOMPARE(run.result.clipStage, stage);
    const quint64 said = run.result.clippedSamples;
    const QString saidShown = QLocale().toString(said);
    switch (stage) {
    case Stage::Input: {
        // SoX clips a float sample from full scale up, and below it.
        qsizetype beyond = 0;
        const qsizetype data = chunkAt(input, "data") + 8;
        for (qsizetype at = data; at + 4 <= input.size(); at += 4) {
            float sample = 0;
            std::memcpy(&sample, input.constData() + at, sizeof sample);
            beyond += sample >= 1.0f || sample < -1.0f;
        }
        QCOMPARE(said, quint64(beyond));
        QVERIFY2(run.summary.contains(saidShown + QStringLiteral(" of the input's samples li")),
                 qPrintable(run.summary));
        break;
    }
    case Stage::Output: {
        const qint64 written = samples(target);
        const qsizetype atFullScale = fullScaleSamples(target);
        QVERIFY2(atFullScale > 0 && said >= quint64(atFullScale) && said <= quint64(written),
                 qPrintable(QStringLiteral("said %1, %2 at full scale of %3")
                                .arg(said)
                                .arg(atFullScale)
                                .arg(written)));
        QVERIFY2(run.summary.contains(QStringLiteral("SoX had to clip %1 sample").arg(saidShown)),
                 qPrintable(run.summary));
        break;
    }
    default:
        QVERIFY2(run.summary.contains(QStringLiteral("clip the sound to full scale")),
                 qPrintable(run.summary));
    }
}

QTEST_GUILESS_MAIN(TestSoxReading)
#include "tst_SoxReading.moc"
