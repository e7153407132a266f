// SPDX-License-Identifier: GPL-3.0-or-later
#include "RerunRow.h"
#include "TestFiles.h"
#include "conversion/Ending.h"
#include "conversion/PhoneFile.h"
#include "conversion/SoxConversion.h"
#include "conversion/WavFormat.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLocale>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <unistd.h>

namespace {

using Outcome = SoxConversion::Outcome;

// Which sox a run finds first.
enum class SoxKind { Installed, StandIn, NotAProgram };

bool sox(const QStringList &arguments)
{
    return QProcess::execute(installedSox(), arguments) == 0;
}

// Sets a little-endian 32-bit field of a WAV file.
QByteArray patched(QByteArray wav, qsizetype at, quint32 value)
{
    qToLittleEndian(value, wav.data() + at);
    return wav;
}

qint64 samples(const QString &path)
{
    QProcess soxi;
    soxi.start(QStringLiteral("soxi"), {QStringLiteral("-s"), path});
    soxi.waitForFinished();
    return soxi.exitCode() == 0 ? soxi.readAllStandardOutput().trimmed().toLongLong() : -1;
}

QByteArray digest(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// Every file below a folder with its contents' digest, to see that a run
// touched nothing but its target.
QMap<QString, QByteArray> snapshot(const QString &folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(path, digest(path));
    }
    return files;
}

quint32 le32At(const QByteArray &wav, qsizetype at)
{
    return at + 4 <= wav.size() ? qFromLittleEndian<quint32>(wav.constData() + at) : 0;
}

// Where a chunk of a WAV file begins, walking its chunks; -1 when it has none.
qsizetype chunkAt(const QByteArray &wav, const QByteArray &id)
{
    for (qsizetype at = 12; at + 8 <= wav.size();) {
        if (wav.mid(at, 4) == id)
            return at;
        const quint32 size = le32At(wav, at + 4);
        at += 8 + qsizetype(size) + (size & 1);
    }
    return -1;
}

// What SoX says it wrote into a file of a block coding: the fact chunk's
// count and the bytes of its blocks. Read byte by byte, not through the
// program's own reader.
QString writtenCount(const QString &path)
{
    const QByteArray wav = contents(path);
    const qsizetype fact = chunkAt(wav, "fact");
    const qsizetype data = chunkAt(wav, "data");
    if (fact < 0 || data < 0)
        return QStringLiteral("no fact or data chunk");
    return QStringLiteral("%1 samples in %2 bytes")
        .arg(le32At(wav, fact + 8))
        .arg(le32At(wav, data + 4));
}

// A WAV file whose data chunk is cut by a seventh, inside a block, with a
// header that says so.
QByteArray cutInsideLastBlock(const QByteArray &wav)
{
    const qsizetype data = chunkAt(wav, "data");
    const quint32 kept = le32At(wav, data + 4) * 6 / 7;
    return patched(patched(wav.left(data + 8 + kept), data + 4, kept), 4, quint32(data + kept));
}

// The length soxi reads from a file in seconds; none when soxi fails, so that
// two failures never compare as equal lengths.
std::optional<double> duration(const QString &path)
{
    QProcess soxi;
    soxi.start(QStringLiteral("soxi"), {QStringLiteral("-D"), path});
    if (!soxi.waitForFinished() || soxi.exitStatus() != QProcess::NormalExit
        || soxi.exitCode() != 0)
        return std::nullopt;
    bool read = false;
    const double seconds = soxi.readAllStandardOutput().trimmed().toDouble(&read);
    return read ? std::optional(seconds) : std::nullopt;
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

struct Run {
    Outcome outcome = Outcome::Converted;
    ConversionResult result;
    QString summary;
    QStringList lines;
    QList<int> progress;
    QStringList progressLines;
    // The command as the console shows it.
    QString command;
};

Run convert(const SoxConversion::Request &request)
{
    Run run;
    SoxConversion conversion(request);
    QObject::connect(&conversion, &SoxConversion::outputLines,
                     [&run](const SoxOutputReader::Lines &lines) {
                         for (const SoxOutputReader::Line &line : lines)
                             run.lines << line.text;
                     });
    QObject::connect(&conversion, &SoxConversion::progress,
                     [&run](int percent, const QString &line) {
                         run.progress << percent;
                         run.progressLines << line;
                     });
    QObject::connect(&conversion, &SoxConversion::started,
                     [&run](const QString &command) { run.command = command; });
    QSignalSpy finished(&conversion, &SoxConversion::finished);
    conversion.start();
    if (finished.isEmpty())
        finished.wait(60000);
    if (!finished.isEmpty()) {
        run.result = finished.constFirst().at(0).value<ConversionResult>();
        run.outcome = run.result.outcome;
        run.summary = Ending::sentence(run.result);
    }
    return run;
}

} // namespace

Q_DECLARE_METATYPE(SoxKind)

class TestSoxConversion : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void convertsToImaAdpcm_data();
    void convertsToImaAdpcm();
    void progressIsReported();
    void unusualNames_data();
    void unusualNames();
    void failuresLeaveEverythingAsItWas_data();
    void failuresLeaveEverythingAsItWas();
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
    void refusesItsOwnInput_data();
    void refusesItsOwnInput();
    void failureWithoutTarget();
    void driveFillsWhileSoxWrites_data();
    void driveFillsWhileSoxWrites();
    void folderMovedDuringTheRun_data();
    void folderMovedDuringTheRun();
    void soxMissing();
    void earlyOutcomeAfterStartReturns_data();
    void earlyOutcomeAfterStartReturns();
    void stopping_data();
    void stopping();
    void goneWhileItsFileIsPutInPlace();

private:
    QTemporaryDir m_dir;
    QString m_input;
    QString m_valid;
    QString m_long;
    QString m_square;
    QString m_pipe;
    QString m_socket;
    QString m_oneSample;
};

void TestSoxConversion::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_input = m_dir.filePath(QStringLiteral("stereo.wav"));
    QVERIFY(
        sox({QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"),
             QStringLiteral("-c"), QStringLiteral("2"), QStringLiteral("-b"), QStringLiteral("16"),
             m_input, QStringLiteral("synth"), QStringLiteral("2"), QStringLiteral("sine"),
             QStringLiteral("440"), QStringLiteral("sine"), QStringLiteral("660")}));
    m_long = m_dir.filePath(QStringLiteral("long.wav"));
    QVERIFY(sox({QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"),
                 QStringLiteral("-c"), QStringLiteral("2"), m_long, QStringLiteral("synth"),
                 QStringLiteral("180"), QStringLiteral("sine"), QStringLiteral("440")}));
    // Full scale, so resampling must clip it.
    m_square = m_dir.filePath(QStringLiteral("square.wav"));
    QVERIFY(
        sox({QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"),
             QStringLiteral("-c"), QStringLiteral("2"), QStringLiteral("-b"), QStringLiteral("16"),
             m_square, QStringLiteral("synth"), QStringLiteral("2"), QStringLiteral("square"),
             QStringLiteral("440"), QStringLiteral("gain"), QStringLiteral("0")}));
    m_valid = m_dir.filePath(QStringLiteral("valid.wav"));
    QCOMPARE(convert({{}, m_input, m_valid, 16000}).outcome, Outcome::Converted);

    // Inputs that are no regular files; opened as files they would hold the
    // conversion for good, or SoX would read them without end.
    m_pipe = m_dir.filePath(QStringLiteral("pipe.wav"));
    QCOMPARE(::mkfifo(QFile::encodeName(m_pipe).constData(), 0600), 0);
    m_socket = m_dir.filePath(QStringLiteral("socket.wav"));
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    QVERIFY(listener >= 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray socketName = QFile::encodeName(m_socket);
    QVERIFY(socketName.size() < qsizetype(sizeof address.sun_path));
    std::memcpy(address.sun_path, socketName.constData(), size_t(socketName.size()));
    QCOMPARE(::bind(listener, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
    ::close(listener);
    // One sample, which at 8 kHz makes none.
    m_oneSample = m_dir.filePath(QStringLiteral("one-sample.wav"));
    QVERIFY(sox({QStringLiteral("-r"), QStringLiteral("22050"), QStringLiteral("-n"),
                 QStringLiteral("-b"), QStringLiteral("16"), m_oneSample, QStringLiteral("synth"),
                 QStringLiteral("1s"), QStringLiteral("sine"), QStringLiteral("440")}));
}

void TestSoxConversion::convertsToImaAdpcm_data()
{
    QTest::addColumn<int>("rate");
    QTest::newRow("8 kHz") << 8000;
    QTest::newRow("16 kHz") << 16000;
}

void TestSoxConversion::convertsToImaAdpcm()
{
    QFETCH(int, rate);
    const QString output = m_dir.filePath(QStringLiteral("out-%1.wav").arg(rate));
    const QByteArray before = digest(m_input);
    const Run run = convert({{}, m_input, output, rate});
    QCOMPARE(run.outcome, Outcome::Converted);

    QCOMPARE(phoneHeaderProblem(contents(output), rate), QString());
    // IMA ADPCM fills its last block, so the length may grow by one block.
    const double blockSeconds = 505.0 / rate;
    const std::optional<double> made = duration(output);
    const std::optional<double> given = duration(m_input);
    QVERIFY2(made && given, "soxi cannot read the files");
    QVERIFY2(qAbs(*made - *given) <= blockSeconds, qPrintable(QString::number(*made)));
    QCOMPARE(digest(m_input), before);
    // The staging folder went with the run.
    QCOMPARE(stagingFoldersIn(m_dir.path()), QStringList());
    // SoX overwrites the file made for it, which is no file of the user's.
    for (const QString &line : run.lines)
        QVERIFY2(!line.contains(QStringLiteral("Overwriting")), qPrintable(line));
}

void TestSoxConversion::progressIsReported()
{
    const Run run = convert({{}, m_long, m_dir.filePath(QStringLiteral("long-out.wav")), 8000});
    QCOMPARE(run.outcome, Outcome::Converted);
    QVERIFY(!run.progress.isEmpty());
    QVERIFY(std::is_sorted(run.progress.begin(), run.progress.end()));
    // Each percentage is the one its line says, and the last says the end.
    static const QRegularExpression percent(QStringLiteral("^In:\\s*([0-9.]+)%"));
    for (qsizetype i = 0; i < run.progress.size(); ++i) {
        const QRegularExpressionMatch said = percent.match(run.progressLines.at(i));
        QVERIFY2(said.hasMatch(), qPrintable(run.progressLines.at(i)));
        QCOMPARE(run.progress.at(i), int(said.captured(1).toDouble()));
    }
    QCOMPARE(run.progress.last(), 100);
    // The progress line is redrawn in place, not added to the messages.
    for (const QString &line : run.lines)
        QVERIFY2(!line.startsWith(QStringLiteral("In:")), qPrintable(line));
    QVERIFY(run.lines.join(QLatin1Char('\n')).contains(QStringLiteral("IMA ADPCM")));
}

void TestSoxConversion::unusualNames_data()
{
    QTest::addColumn<QString>("name");
    // A file the name would stand for if a shell or SoX expanded it.
    QTest::addColumn<QString>("decoy");

    QTest::newRow("spaces") << "with  two spaces.wav"
                            << "with.wav";
    QTest::newRow("double quote") << "say \"hi\".wav"
                                  << "say.wav";
    QTest::newRow("single quote") << "it's.wav"
                                  << "its.wav";
    QTest::newRow("command substitution") << "$(touch pwned).wav"
                                          << ".wav";
    QTest::newRow("back-quotes") << "`touch pwned`.wav"
                                 << "touch.wav";
    QTest::newRow("semicolon") << "a;touch pwned;.wav"
                               << "a";
    QTest::newRow("ampersand") << "a&touch pwned&.wav"
                               << "pwned.wav";
    QTest::newRow("pipe") << "a|touch pwned|.wav"
                          << "a";
    QTest::newRow("percent variable") << "%PATH%.wav"
                                      << "PATH.wav";
    QTest::newRow("newline") << "two\nlines.wav"
                             << "two";
    QTest::newRow("brackets") << "take[1].wav"
                              << "take1.wav";
    QTest::newRow("star") << "*.wav"
                          << "any.wav";
    QTest::newRow("question mark") << "?.wav"
                                   << "q.wav";
    QTest::newRow("braces") << "{a,b}.wav"
                            << "a.wav";
    QTest::newRow("tilde") << "~.wav"
                           << "home.wav";
    QTest::newRow("umlauts") << "Grüße.wav"
                             << "Grue.wav";
    QTest::newRow("Japanese") << "日本語.wav"
                              << "nihon.wav";
    QTest::newRow("250-byte name") << QString(246, QLatin1Char('n')) + ".wav"
                                   << "n.wav";
    QTest::newRow("deep path") << QString("level/").repeated(40) + "deep.wav"
                               << "deep.wav";
}

void TestSoxConversion::unusualNames()
{
    QFETCH(QString, name);
    QFETCH(QString, decoy);
    QTemporaryDir scratch;
    const QDir folder(scratch.path());
    const QString unusual = folder.filePath(name);
    QVERIFY(QDir().mkpath(QFileInfo(unusual).path()));
    QVERIFY(QFile::copy(m_input, unusual));
    QVERIFY(writeFile(folder.filePath(decoy), "decoy"));
    // Relative commands in a name would run here.
    const QString before = QDir::currentPath();
    QDir::setCurrent(folder.path());

    // The name as input, then as output.
    const QString plainOutput = folder.filePath(QStringLiteral("plain-out.wav"));
    const QString plainInput = folder.filePath(QStringLiteral("plain-in.wav"));
    QVERIFY(QFile::copy(m_input, plainInput));
    QMap<QString, QByteArray> expected = snapshot(folder.path());
    const Run asInput = convert({{}, unusual, plainOutput, 16000});
    const Run asOutput = convert({{}, plainInput, unusual, 16000});
    QDir::setCurrent(before);

    QCOMPARE(asInput.outcome, Outcome::Converted);
    QCOMPARE(asOutput.outcome, Outcome::Converted);
    QCOMPARE(WavFormat::read(plainOutput).formatTag, WavFormat::ImaAdpcm);
    QCOMPARE(WavFormat::read(unusual).formatTag, WavFormat::ImaAdpcm);
    // Nothing else was made, run or changed.
    const QMap<QString, QByteArray> after = snapshot(folder.path());
    expected.insert(plainOutput, after.value(plainOutput));
    expected.insert(unusual, after.value(unusual));
    QCOMPARE(after.keys(), expected.keys());
    QCOMPARE(after, expected);
    QVERIFY(!QFileInfo::exists(QDir::home().filePath(QStringLiteral("pwned"))));
}

void TestSoxConversion::failuresLeaveEverythingAsItWas_data()
{
    QTest::addColumn<SoxKind>("soxKind");
    QTest::addColumn<QByteArray>("standIn"); // the stand-in script's commands
    QTest::addColumn<QString>("input");      // relative names are in the scratch folder
    QTest::addColumn<QString>("output");
    QTest::addColumn<bool>("unwritableFolder");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<QString>("said");

    QTest::newRow("a text file named .wav") << SoxKind::Installed << QByteArray() << "text.wav"
                                            << "target.wav" << false << Outcome::Failed
                                            << "text.wav: it is no sound file of a type SoX knows";
    QTest::newRow("MP3 in a WAV file")
        << SoxKind::Installed << QByteArray() << "mp3.wav"
        << "target.wav" << false << Outcome::Failed
        << "mp3.wav: its sound is stored in a coding SoX does not know";
    QTest::newRow("a header cut inside its format chunk")
        << SoxKind::Installed << QByteArray() << "cut.wav"
        << "target.wav" << false << Outcome::Failed << "cut.wav: the file is cut short";
    QTest::newRow("a missing input")
        << SoxKind::Installed << QByteArray() << "missing.wav"
        << "target.wav" << false << Outcome::InputRefused << "missing.wav does not exist";
    QTest::newRow("a folder as input")
        << SoxKind::Installed << QByteArray() << "readonly"
        << "target.wav" << false << Outcome::InputRefused << "is a folder, not a sound file";
    QTest::newRow("a named pipe as input")
        << SoxKind::Installed << QByteArray() << m_pipe << "target.wav" << false
        << Outcome::InputRefused << "is a named pipe, not a sound file";
    QTest::newRow("a device as input")
        << SoxKind::Installed << QByteArray() << "/dev/zero"
        << "target.wav" << false << Outcome::InputRefused << "is a device, not a sound file";
    QTest::newRow("a socket as input")
        << SoxKind::Installed << QByteArray() << m_socket << "target.wav" << false
        << Outcome::InputRefused << "is a socket, not a sound file";
    QTest::newRow("an empty input field")
        << SoxKind::Installed << QByteArray() << QString() << "target.wav" << false
        << Outcome::NoInputChosen << "No input file has been chosen";
    QTest::newRow("an empty output field")
        << SoxKind::Installed << QByteArray() << "input.wav" << QString() << false
        << Outcome::NoOutputChosen << "No output file";
    QTest::newRow("an unreadable input") << SoxKind::Installed << QByteArray() << "locked.wav"
                                         << "target.wav" << false << Outcome::InputRefused
                                         << "locked.wav cannot be opened: Permission denied";
    QTest::newRow("a folder that cannot be written")
        << SoxKind::Installed << QByteArray() << "input.wav"
        << "readonly/target.wav" << true << Outcome::OutputNotCreated << "Cannot create a file in";
    QTest::newRow("a folder the system does not let anyone write")
        << SoxKind::Installed << QByteArray() << "input.wav"
        << "/proc/target.wav" << false << Outcome::OutputNotCreated << "Cannot create a file in";
    QTest::newRow("a folder that does not exist")
        << SoxKind::Installed << QByteArray() << "input.wav"
        << "nofolder/target.wav" << false << Outcome::OutputNotCreated << "nofolder does not exist";
    QTest::newRow("SoX reports success but writes a truncated file")
        << SoxKind::StandIn
        << QByteArray("for last; do :; done; head -c 3000 \"$VALID\" >\"$last\"") << "input.wav"
        << "target.wav" << false << Outcome::BadOutput << "shorter than its header says";
    // Ten samples at 44.1 kHz, four at 16 kHz: more than the rate change's rounding.
    QTest::newRow("SoX reports success but writes a few samples fewer than the input makes")
        << SoxKind::StandIn << QByteArray("exec \"$SOX\" \"$@\" trim 0 -10s") << "input.wav"
        << "target.wav" << false << Outcome::BadOutput
        << "holds 31,996 samples where 32,000 were worked out from the input, so the result could "
           "not be checked";
    QTest::newRow("SoX reports success but writes a few samples more than the input makes")
        << SoxKind::StandIn << QByteArray("exec \"$SOX\" \"$@\" pad 0 10s") << "input.wav"
        << "target.wav" << false << Outcome::BadOutput
        << "holds 32,004 samples where 32,000 were worked out from the input, so the result could "
           "not be checked";
    // The IMA ADPCM tag on samples of 3 bits, which the phone cannot play.
    QTest::newRow("SoX reports success but writes IMA ADPCM of 3 bits")
        << SoxKind::StandIn
        << QByteArray("\"$SOX\" \"$@\" || exit; for last; do :; done\n"
                      "printf '\\003' | dd of=\"$last\" bs=1 seek=34 conv=notrunc 2>/dev/null")
        << "input.wav"
        << "target.wav" << false << Outcome::BadOutput << "does not hold IMA ADPCM samples";
    QTest::newRow("SoX reports success but writes no WAV file")
        << SoxKind::StandIn << QByteArray("for last; do :; done; echo text >\"$last\"")
        << "input.wav"
        << "target.wav" << false << Outcome::BadOutput << "is no WAV file";
    QTest::newRow("SoX stopped from elsewhere, reporting success")
        << SoxKind::StandIn
        << QByteArray("for last; do :; done\n\"$SOX\" \"$@\" & pid=$!\n"
                      "while [ ! -s \"$last\" ]; do sleep 0.01; done\nkill -TERM $pid; wait $pid")
        << m_long << "target.wav" << false << Outcome::Aborted << "stopped from outside";
    QTest::newRow("its file swapped for a link to another file before SoX writes")
        << SoxKind::StandIn
        << QByteArray("for last; do :; done; staged=$(readlink \"$last\")\n"
                      "rm \"$staged\"; ln -s \"$VICTIM\" \"$staged\"\nexec \"$SOX\" \"$@\"")
        << "input.wav"
        << "target.wav" << false << Outcome::BadOutput << "no longer the file created for it";
    QTest::newRow("SoX crashes") << SoxKind::StandIn << QByteArray("kill -SEGV $$") << "input.wav"
                                 << "target.wav" << false << Outcome::Crashed << "crashed";
    QTest::newRow("SoX cannot be run")
        << SoxKind::NotAProgram << QByteArray() << "input.wav"
        << "target.wav" << false << Outcome::FailedToStart << "could not be started";
}

void TestSoxConversion::failuresLeaveEverythingAsItWas()
{
    QFETCH(SoxKind, soxKind);
    QFETCH(QByteArray, standIn);
    QFETCH(QString, input);
    QFETCH(QString, output);
    QFETCH(bool, unwritableFolder);
    QFETCH(Outcome, outcome);
    QFETCH(QString, said);

    if (::geteuid() == 0 && (unwritableFolder || input == QLatin1String("locked.wav"))) {
        // File permissions do not hold for root: the row runs as a user
        // without rights of its own, from a copy of this program it can reach.
        QTemporaryDir reachable;
        QVERIFY(QFile::setPermissions(reachable.path(), QFile::permissions(reachable.path())
                                                            | QFile::ExeOther | QFile::ReadOther));
        const QString program =
            QDir(reachable.path()).filePath(QStringLiteral("tst_SoxConversion"));
        QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), program));
        WAVORIA_RERUN_ROW(
            QStringList{"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"},
            program);
    }

    QTemporaryDir scratch;
    const QDir folder(scratch.path());
    QVERIFY(QFile::copy(m_input, folder.filePath(QStringLiteral("input.wav"))));
    QVERIFY(writeFile(folder.filePath(QStringLiteral("text.wav")), "just some text\n"));
    // The input with another coding's tag, and its header cut inside the format chunk.
    QByteArray mp3 = contents(m_input);
    qToLittleEndian(quint16(0x0055), mp3.data() + 20);
    QVERIFY(writeFile(folder.filePath(QStringLiteral("mp3.wav")), mp3));
    QVERIFY(writeFile(folder.filePath(QStringLiteral("cut.wav")), contents(m_input).left(30)));
    QVERIFY(writeFile(folder.filePath(QStringLiteral("target.wav")), "the target as it was"));
    QVERIFY(writeFile(folder.filePath(QStringLiteral("locked.wav")), "RIFF", QFile::WriteOwner));
    QVERIFY(folder.mkdir(QStringLiteral("readonly")));
    // Writable again however the row ends, or the scratch folder cannot go.
    const auto writableAgain = qScopeGuard([&folder] {
        QFile::setPermissions(folder.filePath(QStringLiteral("readonly")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    });
    if (unwritableFolder)
        QVERIFY(QFile::setPermissions(folder.filePath(QStringLiteral("readonly")),
                                      QFile::ReadOwner | QFile::ExeOwner));

    QString startDirectory;
    if (soxKind != SoxKind::Installed) {
        startDirectory = folder.filePath(QStringLiteral("bin"));
        QVERIFY(QDir().mkpath(startDirectory));
    }
    if (soxKind == SoxKind::StandIn)
        QVERIFY(placeSox(startDirectory, standIn));
    // Executable, but not a program the system can start.
    if (soxKind == SoxKind::NotAProgram)
        QVERIFY(writeFile(QDir(startDirectory).filePath(QStringLiteral("sox")),
                          QByteArray("\x7f"
                                     "ELF junk"),
                          QFile::ReadOwner | QFile::ExeOwner));
    const ScopedVariable valid("VALID", QFile::encodeName(m_valid));
    const ScopedVariable victim("VICTIM",
                                QFile::encodeName(folder.filePath(QStringLiteral("text.wav"))));

    const QMap<QString, QByteArray> before = snapshot(folder.path());
    const Run run = convert({startDirectory, input.isEmpty() ? input : folder.filePath(input),
                             output.isEmpty() ? output : folder.filePath(output), 16000});
    QCOMPARE(run.outcome, outcome);
    QVERIFY2(run.summary.contains(said), qPrintable(run.summary));
    QCOMPARE(snapshot(folder.path()), before);
    // Every failure says what became of the chosen file.
    const QString target = folder.filePath(output);
    QVERIFY2(run.summary.contains(output.isEmpty() || !before.contains(target)
                                      ? QStringLiteral("; no file was written")
                                      : QStringLiteral("; %1 was left as it was").arg(target)),
             qPrintable(run.summary));
}

void TestSoxConversion::judgedByWhatTheInputHolds_data()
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

void TestSoxConversion::judgedByWhatTheInputHolds()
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

void TestSoxConversion::lengthAtTheRate_data()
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
void TestSoxConversion::lengthAtTheRate()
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

void TestSoxConversion::asBareSoxReadsIt_data()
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
void TestSoxConversion::asBareSoxReadsIt()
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
    bareSox.setProcessChannelMode(QProcess::ForwardedErrorChannel);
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

void TestSoxConversion::everyCodingAsSoxDecodesIt_data()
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

void TestSoxConversion::everyCodingAsSoxDecodesIt()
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

void TestSoxConversion::clippingCountIsTrue_data()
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
void TestSoxConversion::clippingCountIsTrue()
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

void TestSoxConversion::refusesItsOwnInput_data()
{
    QTest::addColumn<QString>("output"); // in the folder of the input, input.wav
    QTest::newRow("the same text") << "input.wav";
    QTest::newRow("a symbolic link to it") << "link.wav";
    QTest::newRow("a path through ..") << "sub/../input.wav";
}

void TestSoxConversion::refusesItsOwnInput()
{
    QFETCH(QString, output);
    QTemporaryDir scratch;
    const QDir folder(scratch.path());
    const QString input = folder.filePath(QStringLiteral("input.wav"));
    QVERIFY(QFile::copy(m_input, input));
    QVERIFY(QFile::link(input, folder.filePath(QStringLiteral("link.wav"))));
    QVERIFY(folder.mkdir(QStringLiteral("sub")));
    const QByteArray before = contents(input);

    const Run run = convert({{}, input, folder.filePath(output), 8000});
    QCOMPARE(run.outcome, Outcome::OutputIsInput);
    QVERIFY2(run.summary.contains(QStringLiteral("left as it was")), qPrintable(run.summary));
    QCOMPARE(contents(input), before);
    QVERIFY(run.lines.isEmpty());
}

void TestSoxConversion::failureWithoutTarget()
{
    QTemporaryDir scratch;
    QVERIFY(placeSox(scratch.path(), QStringLiteral("exit 3")));
    const QString target = QDir(scratch.path()).filePath(QStringLiteral("new.wav"));
    const Run run = convert({scratch.path(), m_input, target, 8000});
    QCOMPARE(run.outcome, Outcome::Failed);
    QVERIFY2(run.summary.endsWith(QStringLiteral("; no file was written.")),
             qPrintable(run.summary));
    QVERIFY(!QFileInfo::exists(target));
}

void TestSoxConversion::driveFillsWhileSoxWrites_data()
{
    QTest::addColumn<bool>("targetExists");
    QTest::newRow("a new file") << false;
    QTest::newRow("an existing file") << true;
}

// SoX goes on when its writes fail and reports success; the file it leaves
// is shorter than its header says, on a drive with no room left.
void TestSoxConversion::driveFillsWhileSoxWrites()
{
    QFETCH(bool, targetExists);
    // A user mounts a drive in namespaces of its own, as root there.
    if (::geteuid() != 0) {
        if (QProcess::execute(QStringLiteral("unshare"), {"--map-root-user", "--mount", "true"})
            != 0)
            QSKIP("mounting a drive needs root or user namespaces");
        WAVORIA_RERUN_ROW({QStringLiteral("unshare"), QStringLiteral("--map-root-user"),
                           QStringLiteral("--mount")});
    }
    QTemporaryDir scratch;
    const QString drive = QDir(scratch.path()).filePath(QStringLiteral("stick"));
    QVERIFY(QDir().mkdir(drive));
    // Three minutes at 8 kHz make 720 kB.
    QCOMPARE(QProcess::execute(QStringLiteral("mount"),
                               {"-t", "tmpfs", "-o", "size=400k", "tmpfs", drive}),
             0);
    const auto unmount =
        qScopeGuard([&drive] { QProcess::execute(QStringLiteral("umount"), {drive}); });
    const QString target = QDir(drive).filePath(QStringLiteral("ring.wav"));
    if (targetExists)
        QVERIFY(writeFile(target, "the target as it was"));

    const Run run = convert({{}, m_long, target, 8000});
    QCOMPARE(run.outcome, Outcome::BadOutput);
    QCOMPARE(run.result.check, ConversionResult::OutputCheck::NoRoom);
    QVERIFY2(run.summary.contains(QStringLiteral("there is not enough room for the converted file "
                                                 "on that drive; ")
                                  + (targetExists ? target + QStringLiteral(" was left as it was.")
                                                  : QStringLiteral("no file was written."))),
             qPrintable(run.summary));
    QCOMPARE(QDir(drive).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             targetExists ? QStringList{QStringLiteral("ring.wav")} : QStringList());
    if (targetExists)
        QCOMPARE(contents(target), QByteArray("the target as it was"));
}

void TestSoxConversion::folderMovedDuringTheRun_data()
{
    QTest::addColumn<QString>("move"); // shell commands, once SoX has written its file
    QTest::newRow("renamed") << "mv \"$FOLDER\" \"$FOLDER.moved\"";
    QTest::newRow("removed") << "rm -r \"$FOLDER\"";
}

void TestSoxConversion::folderMovedDuringTheRun()
{
    QFETCH(QString, move);
    QTemporaryDir scratch;
    const QDir top(scratch.path());
    const QString folder = top.filePath(QStringLiteral("Klingeltöne"));
    QVERIFY(top.mkdir(QStringLiteral("Klingeltöne")));
    QVERIFY(top.mkdir(QStringLiteral("bin")));
    const QString target = QDir(folder).filePath(QStringLiteral("ring.wav"));
    QVERIFY(placeSox(top.filePath(QStringLiteral("bin")),
                     QStringLiteral("\"$SOX\" \"$@\" || exit\n") + move));
    const ScopedVariable where("FOLDER", QFile::encodeName(folder));

    const Run run = convert({top.filePath(QStringLiteral("bin")), m_input, target, 8000});
    QCOMPARE(run.outcome, Outcome::NotReplaced);
    QVERIFY2(run.summary.contains(QStringLiteral("was moved or removed during the conversion; no "
                                                 "file was written")),
             qPrintable(run.summary));
    // Nothing under either name.
    QVERIFY(!QFileInfo::exists(folder));
    QStringList expected{top.filePath(QStringLiteral("bin")),
                         top.filePath(QStringLiteral("bin/sox"))};
    if (QFileInfo::exists(folder + QStringLiteral(".moved")))
        expected << folder + QStringLiteral(".moved");
    expected.sort();
    QCOMPARE(snapshot(top.path()).keys(), expected);
}

void TestSoxConversion::soxMissing()
{
    QTemporaryDir empty;
    const Run run = [&] {
        const ScopedVariable path("PATH", QFile::encodeName(empty.path()));
        return convert({empty.path(), m_input, m_dir.filePath(QStringLiteral("none.wav")), 8000});
    }();
    QCOMPARE(run.outcome, Outcome::SoxNotFound);
    // Says where it looked.
    QVERIFY2(run.summary.contains(empty.path()), qPrintable(run.summary));
    QVERIFY(run.summary.contains(QStringLiteral("PATH")));
    QVERIFY(!QFileInfo::exists(m_dir.filePath(QStringLiteral("none.wav"))));
}

void TestSoxConversion::earlyOutcomeAfterStartReturns_data()
{
    QTest::addColumn<QString>("output"); // in a scratch folder; empty: none chosen
    QTest::addColumn<bool>("soxFound");
    QTest::addColumn<Outcome>("outcome");
    QTest::newRow("no output chosen") << QString() << true << Outcome::NoOutputChosen;
    QTest::newRow("no input chosen") << "out.wav" << true << Outcome::NoInputChosen;
    QTest::newRow("the output is the input") << "in.wav" << true << Outcome::OutputIsInput;
    QTest::newRow("SoX not found") << "out.wav" << false << Outcome::SoxNotFound;
    QTest::newRow("a folder as the output") << "folder" << true << Outcome::TargetRefused;
}

// A run that ends before SoX starts still ends from the event loop, so that
// whoever started it has returned from start() first.
void TestSoxConversion::earlyOutcomeAfterStartReturns()
{
    QFETCH(QString, output);
    QFETCH(bool, soxFound);
    QFETCH(Outcome, outcome);
    QTemporaryDir scratch;
    const QDir dir(scratch.path());
    QVERIFY(QFile::copy(m_input, dir.filePath(QStringLiteral("in.wav"))));
    QVERIFY(dir.mkdir(QStringLiteral("folder")));
    const ScopedVariable path("PATH", soxFound ? qgetenv("PATH") : QFile::encodeName(dir.path()));

    const QString input =
        outcome == Outcome::NoInputChosen ? QString() : dir.filePath(QStringLiteral("in.wav"));
    SoxConversion conversion(
        {scratch.path(), input, output.isEmpty() ? output : dir.filePath(output), 16000});
    bool returned = false;
    bool endedAfterReturn = false;
    QSignalSpy finished(&conversion, &SoxConversion::finished);
    connect(&conversion, &SoxConversion::finished, this,
            [&returned, &endedAfterReturn] { endedAfterReturn = returned; });
    conversion.start();
    returned = true;
    QVERIFY(finished.isEmpty());
    QVERIFY(finished.wait(10000));
    QVERIFY(endedAfterReturn);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.constFirst().at(0).value<ConversionResult>().outcome, outcome);
}

void TestSoxConversion::stopping_data()
{
    QTest::addColumn<QString>("first"); // what the stand-in does before it writes and waits
    QTest::newRow("a SoX that ends when asked") << "";
    // Asked to end, it goes on: Stop ends it all the same, a little later.
    QTest::newRow("a SoX that ignores SIGTERM") << "trap '' TERM; ";
}

void TestSoxConversion::stopping()
{
    QFETCH(QString, first);
    QTemporaryDir scratch;
    QVERIFY(placeSox(scratch.path(), first
                                         + "for last; do :; done; head -c 3000 \"$VALID\" "
                                           ">\"$last\"; exec sleep 30"));
    const ScopedVariable valid("VALID", QFile::encodeName(m_valid));
    const QString target = QDir(scratch.path()).filePath(QStringLiteral("target.wav"));
    QVERIFY(writeFile(target, "the target as it was"));

    SoxConversion conversion({scratch.path(), m_input, target, 16000});
    QSignalSpy started(&conversion, &SoxConversion::started);
    QSignalSpy finished(&conversion, &SoxConversion::finished);
    conversion.start();
    QCOMPARE(started.size(), 1);
    QTRY_COMPARE(stagingFoldersIn(scratch.path()).size(), 1);
    // Once the stand-in has written, its trap is set.
    QTRY_VERIFY(QFileInfo(QDir(scratch.path())
                              .filePath(stagingFoldersIn(scratch.path()).value(0)
                                        + QStringLiteral("/sound.wav")))
                    .size()
                > 0);
    conversion.stop();
    QVERIFY(finished.wait(10000));
    QCOMPARE(finished.constFirst().at(0).value<ConversionResult>().outcome, Outcome::Stopped);
    QFile file(target);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("the target as it was"));
    // No partial file is left behind.
    QCOMPARE(stagingFoldersIn(scratch.path()), QStringList());
}

void TestSoxConversion::goneWhileItsFileIsPutInPlace()
{
    QTemporaryDir scratch;
    const QString target = QDir(scratch.path()).filePath(QStringLiteral("target.wav"));
    QVERIFY(writeFile(target, "the target as it was"));
    QPointer<SoxConversion> conversion = new SoxConversion({{}, m_input, target, 16000});
    QSignalSpy finished(conversion.data(), &SoxConversion::finished);
    // Queued, it comes once SoX's file has been handed to be put in place,
    // as the window goes while that is under way.
    QObject context;
    connect(
        conversion, &SoxConversion::soxEnded, &context, [&] { delete conversion; },
        Qt::QueuedConnection);
    conversion->start();
    QTRY_VERIFY_WITH_TIMEOUT(conversion.isNull(), 20000);

    // The replace under way was let finish: the target is the new file,
    // whole, and nothing of the run is left.
    QCOMPARE(phoneHeaderProblem(contents(target), 16000), QString());
    QCOMPARE(stagingFoldersIn(scratch.path()), QStringList());
    QCOMPARE(finished.size(), 0);
}

QTEST_GUILESS_MAIN(TestSoxConversion)
#include "tst_SoxConversion.moc"
