// SPDX-License-Identifier: GPL-3.0-or-later
#include "ConversionRuns.h"
#include "RerunRow.h"
#include "TestFiles.h"
#include "conversion/Ending.h"
#include "conversion/SoxConversion.h"
#include "conversion/WavFormat.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <cstring>
#include <optional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <unistd.h>

namespace {

// Which sox a run finds first.
enum class SoxKind { Installed, StandIn, NotAProgram };

// The length soxi reads from a file in seconds; none when soxi fails, so that
// two failures never compare as equal lengths.
std::optional<double> duration(const QString &path)
{
    // waitForFinished() is false both when soxi cannot be started and when it has not ended within
    // 30 seconds, so the exit status is looked at only after a run that really ended.
    QProcess soxi;
    soxi.start(QStringLiteral("soxi"), {QStringLiteral("-D"), path});
    if (!soxi.waitForFinished() || soxi.exitStatus() != QProcess::NormalExit
        || soxi.exitCode() != 0)
        return std::nullopt;
    bool read = false;
    const double seconds = soxi.readAllStandardOutput().trimmed().toDouble(&read);
    return read ? std::optional(seconds) : std::nullopt;
}

} // namespace

// The test table keeps its values by metatype, which addColumn<SoxKind>() and QFETCH rely on. The
// macro stands outside the unnamed namespace because it specialises a Qt template.
Q_DECLARE_METATYPE(SoxKind)

class TestSoxConversion : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this once before every other slot, the _data slots included, so the rows can
    // already use the paths it stores in the members. When a check in it fails, the tests are not
    // run.
    void initTestCase();
    void convertsToImaAdpcm_data();
    void convertsToImaAdpcm();
    void progressIsReported();
    void unusualNames_data();
    void unusualNames();
    void failuresLeaveEverythingAsItWas_data();
    void failuresLeaveEverythingAsItWas();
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
    // Holds the inputs all tests share and is removed with the test object. Tests that damage,
    // move or lock files work on copies in a scratch folder of their own, so that the order of the
    // tests does not matter.
    QTemporaryDir m_dir;
    // Two seconds of stereo sound: at 16 kHz it makes the 32,000 samples the failure rows count
    // on. Tests convert or copy it but never write to it.
    QString m_input;
    QString m_valid;
    // Three minutes of stereo at 44.1 kHz, for tests that need SoX to be busy for a while or its
    // output to be large.
    QString m_long;
    // Input for the row in which even a few samples in the output are too many.
    QString m_oneSample;
    // The pipe and the socket are made once and given to the failure rows by absolute path, so
    // they lie outside the scratch folder whose contents those rows compare.
    QString m_pipe;
    QString m_socket;
};

// The order matters in one place: m_valid is made by converting m_input, which must exist by then.
// That conversion is also a first trial of the installed SoX, and without it no test runs.
void TestSoxConversion::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_input = m_dir.filePath(QStringLiteral("stereo.wav"));
    QVERIFY(stereoSound(m_input));
    m_long = m_dir.filePath(QStringLiteral("long.wav"));
    QVERIFY(sox({QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"),
                 QStringLiteral("-c"), QStringLiteral("2"), m_long, QStringLiteral("synth"),
                 QStringLiteral("180"), QStringLiteral("sine"), QStringLiteral("440")}));
    // One sample at 44.1 kHz makes none at 16 kHz.
    m_oneSample = m_dir.filePath(QStringLiteral("one-sample.wav"));
    // The s in 1s counts samples, not seconds. At 16 kHz one such sample is 16,000 / 44,100, about
    // 0.36 of a sample, which rounds to 0.
    QVERIFY(sox({QStringLiteral("-r"), QStringLiteral("44100"), QStringLiteral("-n"),
                 QStringLiteral("-b"), QStringLiteral("16"), m_oneSample, QStringLiteral("synth"),
                 QStringLiteral("1s"), QStringLiteral("sine"), QStringLiteral("440")}));
    m_valid = m_dir.filePath(QStringLiteral("valid.wav"));
    // An empty start directory, here and in other tests, leaves SoX to be found along PATH.
    QCOMPARE(convert({{}, m_input, m_valid, 16000}).outcome, Outcome::Converted);

    // Inputs that are no regular files; opened as files they would hold the
    // conversion for good, or SoX would read them without end.
    m_pipe = m_dir.filePath(QStringLiteral("pipe.wav"));
    // mkfifo() returns 0 on success. Only the name is made here; nothing opens the pipe, since
    // opening one end waits for the other.
    QCOMPARE(::mkfifo(QFile::encodeName(m_pipe).constData(), 0600), 0);
    m_socket = m_dir.filePath(QStringLiteral("socket.wav"));
    // A socket gets its name in the file system from bind(). The name stays when the descriptor is
    // closed, which is all the rows need: nobody has to listen.
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    QVERIFY(listener >= 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray socketName = QFile::encodeName(m_socket);
    // sun_path is a short array of fixed size, so a long temporary path must fail here rather than
    // be copied past its end. Less than, not equal, leaves room for the closing zero byte, which
    // the {} above has already put there.
    QVERIFY(socketName.size() < qsizetype(sizeof address.sun_path));
    std::memcpy(address.sun_path, socketName.constData(), size_t(socketName.size()));
    QCOMPARE(::bind(listener, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
    ::close(listener);
}

// These are the two rates used throughout the tests.
void TestSoxConversion::convertsToImaAdpcm_data()
{
    QTest::addColumn<int>("rate");
    QTest::newRow("8 kHz") << 8000;
    QTest::newRow("16 kHz") << 16000;
}

// Converts the same input at each rate and checks the header, the length, the input's bytes and
// what is left in the folder. The rate is part of the output's name, so one row never finds the
// file of the other.
void TestSoxConversion::convertsToImaAdpcm()
{
    QFETCH(int, rate);
    const QString output = m_dir.filePath(QStringLiteral("out-%1.wav").arg(rate));
    // Taken before the run, so that the comparison further down would show a single changed byte
    // in the input.
    const QByteArray before = digest(m_input);
    const Run run = convert({{}, m_input, output, rate});
    QCOMPARE(run.outcome, Outcome::Converted);

    // phoneHeaderProblem() answers with a text, and an empty one means there is no problem.
    // Compared this way, a failure prints the problem itself.
    QCOMPARE(phoneHeaderProblem(contents(output), rate), QString());
    // IMA ADPCM fills its last block, so the length may grow by one block.
    const double blockSeconds = 505.0 / rate;
    // Both lengths are optional and must be checked before they are dereferenced below. A missing
    // length is a failure of its own and not a length of 0.
    const std::optional<double> made = duration(output);
    const std::optional<double> given = duration(m_input);
    QVERIFY2(made && given, "soxi cannot read the files");
    // One block is 505 samples, so the lengths may differ by about 0.063 seconds at 8 kHz and
    // 0.032 at 16 kHz. The message gives the length that was made.
    QVERIFY2(qAbs(*made - *given) <= blockSeconds, qPrintable(QString::number(*made)));
    QCOMPARE(digest(m_input), before);
    // The staging folder went with the run.
    QCOMPARE(stagingFoldersIn(m_dir.path()), QStringList());
    // SoX overwrites the file made for it, which is no file of the user's.
    for (const QString &line : run.lines)
        QVERIFY2(!line.contains(QStringLiteral("Overwriting")), qPrintable(line));
}

// Uses the long input so that SoX has progress to report while it works. The percentages must
// rise, agree with the lines they were read from and end at 100.
void TestSoxConversion::progressIsReported()
{
    const Run run = convert({{}, m_long, m_dir.filePath(QStringLiteral("long-out.wav")), 8000});
    QCOMPARE(run.outcome, Outcome::Converted);
    QVERIFY(!run.progress.isEmpty());
    // Equal neighbours count as sorted, so the same whole percentage may be reported more than
    // once. Only a step back fails.
    QVERIFY(std::is_sorted(run.progress.begin(), run.progress.end()));
    // Each percentage is the one its line says, and the last says the end.
    static const QRegularExpression percent(QStringLiteral("^In:\\s*([0-9.]+)%"));
    // progress and progressLines run in parallel: entry i of one was read from entry i of the
    // other.
    for (qsizetype i = 0; i < run.progress.size(); ++i) {
        const QRegularExpressionMatch said = percent.match(run.progressLines.at(i));
        QVERIFY2(said.hasMatch(), qPrintable(run.progressLines.at(i)));
        // int() cuts the fraction off and does not round: a line that says 12.9% must have been
        // reported as 12. So 100 is reached only when SoX itself says 100.
        QCOMPARE(run.progress.at(i), int(said.captured(1).toDouble()));
    }
    QCOMPARE(run.progress.last(), 100);
    // The progress line is redrawn in place, not added to the messages.
    for (const QString &line : run.lines)
        QVERIFY2(!line.startsWith(QStringLiteral("In:")), qPrintable(line));
    // The loop above would pass on an empty list too. This shows that SoX's messages did arrive.
    QVERIFY(run.lines.join(QLatin1Char('\n')).contains(QStringLiteral("IMA ADPCM")));
}

// Each name means something to a shell, to SoX's own wildcards or to a file system. The commands
// in them would make a file called pwned, which the test would notice.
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
    // Run by a shell, the command prints nothing, so what is left of the name is .wav, the decoy.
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
    // As a pattern this matches take1.wav but not the name itself, so with wildcards on SoX would
    // read the decoy, which is no sound.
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
    // 246 letters and the 4 bytes of .wav. Names on Linux file systems commonly end at 255 bytes,
    // so a temporary name made by adding more than 5 bytes to this one could not be created.
    QTest::newRow("250-byte name") << QString(246, QLatin1Char('n')) + ".wav"
                                   << "n.wav";
    // 40 folders of 6 characters each, 240 in all, before the file name. This is the row for which
    // the test has to make folders first.
    QTest::newRow("deep path") << QString("level/").repeated(40) + "deep.wav"
                               << "deep.wav";
}

// Runs one conversion with the name as input and one with it as output, then compares the whole
// folder with a snapshot taken before. Only the two outputs may differ, so a file made by a
// command, a changed decoy or a leftover of the run fails the row.
void TestSoxConversion::unusualNames()
{
    QFETCH(QString, name);
    QFETCH(QString, decoy);
    QTemporaryDir scratch;
    const QDir folder(scratch.path());
    const QString unusual = folder.filePath(name);
    // For most rows this folder is the scratch folder itself and already exists; mkpath() succeeds
    // then as well.
    QVERIFY(QDir().mkpath(QFileInfo(unusual).path()));
    QVERIFY(QFile::copy(m_input, unusual));
    QVERIFY(writeFile(folder.filePath(decoy), "decoy"));
    // Relative commands in a name would run here.
    const QString before = QDir::currentPath();
    QDir::setCurrent(folder.path());

    // The name as input, then as output.
    const QString plainOutput = folder.filePath(QStringLiteral("plain-out.wav"));
    const QString plainInput = folder.filePath(QStringLiteral("plain-in.wav"));
    // The second run needs an input of its own, since it replaces the file that was the input of
    // the first.
    QVERIFY(QFile::copy(m_input, plainInput));
    // Taken when the inputs and the decoy are all in place. Anything added later would count as
    // made by a conversion.
    QMap<QString, QByteArray> expected = snapshot(folder.path());
    const Run asInput = convert({{}, unusual, plainOutput, 16000});
    // Must come second: it overwrites the file with the unusual name, which the first run still
    // reads as the original sound.
    const Run asOutput = convert({{}, plainInput, unusual, 16000});
    // Put back before the first check on the results, because a failing check leaves the function
    // at once and later tests would start in a folder that has been removed.
    QDir::setCurrent(before);

    QCOMPARE(asInput.outcome, Outcome::Converted);
    QCOMPARE(asOutput.outcome, Outcome::Converted);
    // Both outcomes could say Converted while a file was left untouched. The tag in each header
    // shows that the sound really went into the file of that exact name.
    QCOMPARE(WavFormat::read(plainOutput).formatTag, WavFormat::ImaAdpcm);
    QCOMPARE(WavFormat::read(unusual).formatTag, WavFormat::ImaAdpcm);
    // Nothing else was made, run or changed.
    const QMap<QString, QByteArray> after = snapshot(folder.path());
    // The bytes of the two outputs are taken over from the second snapshot, since they are meant
    // to be new. If an output were missing, the key inserted here would have no partner in after,
    // and the comparison would fail.
    expected.insert(plainOutput, after.value(plainOutput));
    expected.insert(unusual, after.value(unusual));
    // Compared before the contents so that an extra or missing file is reported as such.
    QCOMPARE(after.keys(), expected.keys());
    QCOMPARE(after, expected);
    // The snapshot covers the scratch folder only. This looks for a command that ran with the home
    // folder as its current one.
    QVERIFY(!QFileInfo::exists(QDir::home().filePath(QStringLiteral("pwned"))));
}

// Each row names the SoX to use, the two files, the outcome and a piece of the summary. Relative
// names are completed by the test; absolute ones, such as /dev/zero or the pipe, pass through
// QDir::filePath() as they are.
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
    // The test makes cut.wav from the first 30 bytes of the input. The format chunk's data begins
    // at byte 20 and is at least 16 bytes long, so it breaks off inside.
    QTest::newRow("a header cut inside its format chunk")
        << SoxKind::Installed << QByteArray() << "cut.wav"
        << "target.wav" << false << Outcome::Failed << "cut.wav: the file is cut short";
    QTest::newRow("a missing input")
        << SoxKind::Installed << QByteArray() << "missing.wav"
        << "target.wav" << false << Outcome::InputRefused << "missing.wav does not exist";
    // The folder readonly is made for every row. Its permissions are changed only where the
    // unwritableFolder column is true, so here it is an ordinary folder.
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
    // The empty string has to arrive as it is. Joined to the scratch folder it would name the
    // folder itself and test another refusal.
    QTest::newRow("an empty input field")
        << SoxKind::Installed << QByteArray() << QString() << "target.wav" << false
        << Outcome::NoInputChosen << "No input file has been chosen";
    QTest::newRow("an empty output field")
        << SoxKind::Installed << QByteArray() << "input.wav" << QString() << false
        << Outcome::NoOutputChosen << "No output file";
    QTest::newRow("an unreadable input") << SoxKind::Installed << QByteArray() << "locked.wav"
                                         << "target.wav" << false << Outcome::InputRefused
                                         << "locked.wav cannot be opened: Permission denied";
    // The one row that takes the write permission away. As root it is run again as another user,
    // because root could write all the same.
    QTest::newRow("a folder that cannot be written")
        << SoxKind::Installed << QByteArray() << "input.wav"
        << "readonly/target.wav" << true << Outcome::OutputNotCreated << "Cannot create a file in";
    // /proc takes no new files from anyone, root included, so this row needs no change of user.
    QTest::newRow("a folder the system does not let anyone write")
        << SoxKind::Installed << QByteArray() << "input.wav"
        << "/proc/target.wav" << false << Outcome::OutputNotCreated << "Cannot create a file in";
    QTest::newRow("a folder that does not exist")
        << SoxKind::Installed << QByteArray() << "input.wav"
        << "nofolder/target.wav" << false << Outcome::OutputNotCreated << "nofolder does not exist";
    // In these scripts the empty loop over the arguments leaves the last one in the variable last,
    // and that is the output file. Here it gets the first 3,000 bytes of a good file, whose header
    // promises more.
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
    // Ten samples at 44.1 kHz are 3.6 at 16 kHz, rounded to 4, hence 32,004. The script appends
    // the effect to the arguments it was given, so the rest of the command is the real one.
    QTest::newRow("SoX reports success but writes a few samples more than the input makes")
        << SoxKind::StandIn << QByteArray("exec \"$SOX\" \"$@\" pad 0 10s") << "input.wav"
        << "target.wav" << false << Outcome::BadOutput
        << "holds 32,004 samples where 32,000 were worked out from the input, so the result could "
           "not be checked";
    // The expected text starts after the number of samples written, so the row depends only on the
    // 0 worked out from the input.
    QTest::newRow("SoX reports success but writes samples where the input makes none")
        << SoxKind::StandIn << QByteArray("exec \"$SOX\" \"$@\" pad 0 10s") << m_oneSample
        << "target.wav" << false << Outcome::BadOutput
        << "samples where 0 were worked out from the input, so the result could not be checked";
    // The IMA ADPCM tag on samples of 3 bits, which the phone cannot play.
    QTest::newRow("SoX reports success but writes IMA ADPCM of 3 bits")
        << SoxKind::StandIn
        << QByteArray("\"$SOX\" \"$@\" || exit; for last; do :; done\n"
                      "printf '\\003' | dd of=\"$last\" bs=1 seek=34 conv=notrunc 2>/dev/null")
        << "input.wav"
        << "target.wav" << false << Outcome::BadOutput << "does not hold IMA ADPCM samples";
    // The file is there and not empty, and the script succeeds, so only a look at its contents can
    // tell that it is no sound.
    QTest::newRow("SoX reports success but writes no WAV file")
        << SoxKind::StandIn << QByteArray("for last; do :; done; echo text >\"$last\"")
        << "input.wav"
        << "target.wav" << false << Outcome::BadOutput << "is no WAV file";
    // Sound the phone could play, in a container it cannot read.
    QTest::newRow("SoX reports success but writes RIFX")
        << SoxKind::StandIn
        << QByteArray("\"$SOX\" \"$@\" || exit; for last; do :; done; rifx=$(mktemp)\n"
                      "\"$SOX\" \"$last\" -B -t wav \"$rifx\" && cat \"$rifx\" >\"$last\"\n"
                      "status=$?; rm -f \"$rifx\"; exit $status")
        << "input.wav"
        << "target.wav" << false << Outcome::BadOutput << "is no WAV file";
    // The script waits until the output has some bytes, asks the real SoX to end and passes on its
    // exit status through wait. The long input makes sure SoX is still at work then.
    QTest::newRow("SoX stopped from elsewhere, reporting success")
        << SoxKind::StandIn
        << QByteArray("for last; do :; done\n\"$SOX\" \"$@\" & pid=$!\n"
                      "while [ ! -s \"$last\" ]; do sleep 0.01; done\nkill -TERM $pid; wait $pid")
        << m_long << "target.wav" << false << Outcome::Aborted << "stopped from outside";
    // The output argument is itself a link, and readlink finds the staged file behind it. VICTIM
    // is text.wav in the scratch folder, so the snapshot would also show if SoX had written into
    // it.
    QTest::newRow("its file swapped for a link to another file before SoX writes")
        << SoxKind::StandIn
        << QByteArray("for last; do :; done; staged=$(readlink \"$last\")\n"
                      "rm \"$staged\"; ln -s \"$VICTIM\" \"$staged\"\nexec \"$SOX\" \"$@\"")
        << "input.wav"
        << "target.wav" << false << Outcome::BadOutput << "no longer the file created for it";
    // The script sends the signal to its own shell, which is the process the conversion started,
    // so it ends by a signal and not with an exit code.
    QTest::newRow("SoX crashes") << SoxKind::StandIn << QByteArray("kill -SEGV $$") << "input.wav"
                                 << "target.wav" << false << Outcome::Crashed << "crashed";
    QTest::newRow("SoX cannot be run")
        << SoxKind::NotAProgram << QByteArray() << "input.wav"
        << "target.wav" << false << Outcome::FailedToStart << "could not be started";
}

// Builds a scratch folder with a file for each kind of row, runs one conversion and requires the
// folder to be the same afterwards. Outcome and summary are checked too, so that a row cannot pass
// by failing for another reason.
void TestSoxConversion::failuresLeaveEverythingAsItWas()
{
    QFETCH(SoxKind, soxKind);
    QFETCH(QByteArray, standIn);
    QFETCH(QString, input);
    QFETCH(QString, output);
    QFETCH(bool, unwritableFolder);
    QFETCH(Outcome, outcome);
    QFETCH(QString, said);

    // Only the rows that depend on permissions are run again. In the second process the user is no
    // longer root, so this branch is passed over and the row goes on below.
    if (::geteuid() == 0 && (unwritableFolder || input == QLatin1String("locked.wav"))) {
        // File permissions do not hold for root: the row runs as a user
        // without rights of its own, from a copy of this program it can reach.
        QTemporaryDir reachable;
        // A temporary folder is open to its owner alone. Another user needs the right to pass
        // through it to start the copy inside.
        QVERIFY(QFile::setPermissions(reachable.path(), QFile::permissions(reachable.path())
                                                            | QFile::ExeOther | QFile::ReadOther));
        const QString program =
            QDir(reachable.path()).filePath(QStringLiteral("tst_SoxConversion"));
        QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), program));
        // Clearing the groups matters as much as changing the user: a group kept from root could
        // still grant access.
        WAVORIA_RERUN_ROW(
            QStringList{"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"},
            program);
    }

    // In a second run this folder and its files belong to the user without rights, so the owner
    // permissions set below are the ones that count.
    QTemporaryDir scratch;
    const QDir folder(scratch.path());
    QVERIFY(QFile::copy(m_input, folder.filePath(QStringLiteral("input.wav"))));
    QVERIFY(writeFile(folder.filePath(QStringLiteral("text.wav")), "just some text\n"));
    // The input with another coding's tag, and its header cut inside the format chunk.
    QByteArray mp3 = contents(m_input);
    // The tag is the first field of the format chunk: 12 bytes of RIFF header and 8 of chunk
    // header come before it. WAV numbers are little-endian, whatever the machine. The rest stays a
    // valid file, so only the tag can be refused.
    qToLittleEndian(quint16(0x0055), mp3.data() + 20);
    QVERIFY(writeFile(folder.filePath(QStringLiteral("mp3.wav")), mp3));
    QVERIFY(writeFile(folder.filePath(QStringLiteral("cut.wav")), contents(m_input).left(30)));
    QVERIFY(writeFile(folder.filePath(QStringLiteral("target.wav")), "the target as it was"));
    // Its owner may write but not read it, so opening it as an input is denied.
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
    // With the installed SoX the start directory stays empty. Otherwise a folder is made for the
    // sox placed next, which is found before any along PATH.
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
    // Set in this process, from which the scripts inherit them along with the rest of the
    // environment. They are set for every row, as rows that do not use them are not affected.
    const ScopedVariable valid("VALID", QFile::encodeName(m_valid));
    const ScopedVariable victim("VICTIM",
                                QFile::encodeName(folder.filePath(QStringLiteral("text.wav"))));

    const QMap<QString, QByteArray> before = snapshot(folder.path());
    // Empty names are passed on unchanged, because filePath() would turn them into the path of the
    // folder.
    const Run run = convert({startDirectory, input.isEmpty() ? input : folder.filePath(input),
                             output.isEmpty() ? output : folder.filePath(output), 16000});
    QCOMPARE(run.outcome, outcome);
    QVERIFY2(run.summary.contains(said), qPrintable(run.summary));
    // Compares names and contents together. This covers the target, the input, the file VICTIM
    // names and any staging folder left behind.
    QCOMPARE(snapshot(folder.path()), before);
    // Every failure says what became of the chosen file.
    const QString target = folder.filePath(output);
    // Which ending is due depends on whether the target existed before. For target.wav it is that
    // the file was left as it was; for readonly/target.wav, nofolder/target.wav or an empty name
    // it is that no file was written.
    QVERIFY2(run.summary.contains(output.isEmpty() || !before.contains(target)
                                      ? QStringLiteral("; no file was written")
                                      : QStringLiteral("; %1 was left as it was").arg(target)),
             qPrintable(run.summary));
}

// Three ways to name one file. Only the first could be found by comparing the paths as text.
void TestSoxConversion::refusesItsOwnInput_data()
{
    QTest::addColumn<QString>("output"); // in the folder of the input, input.wav
    QTest::newRow("the same text") << "input.wav";
    QTest::newRow("a symbolic link to it") << "link.wav";
    QTest::newRow("a path through ..") << "sub/../input.wav";
}

// Converting a file onto itself would cost the user the original sound, so the refusal has to come
// before anything is written.
void TestSoxConversion::refusesItsOwnInput()
{
    QFETCH(QString, output);
    QTemporaryDir scratch;
    const QDir folder(scratch.path());
    const QString input = folder.filePath(QStringLiteral("input.wav"));
    QVERIFY(QFile::copy(m_input, input));
    QVERIFY(QFile::link(input, folder.filePath(QStringLiteral("link.wav"))));
    // The path through .. can be followed only if sub exists.
    QVERIFY(folder.mkdir(QStringLiteral("sub")));
    const QByteArray before = contents(input);

    const Run run = convert({{}, input, folder.filePath(output), 8000});
    QCOMPARE(run.outcome, Outcome::OutputIsInput);
    QVERIFY2(run.summary.contains(QStringLiteral("left as it was")), qPrintable(run.summary));
    QCOMPARE(contents(input), before);
    // No message at all, which fits a refusal made before SoX had anything to say.
    QVERIFY(run.lines.isEmpty());
}

// The failing runs of SoX in the table above have a target that already exists. This is the case
// without one: the summary must end by saying that no file was written, and none may appear.
void TestSoxConversion::failureWithoutTarget()
{
    QTemporaryDir scratch;
    // A plain exit code other than 0, with no output file touched and no message to explain it.
    QVERIFY(placeSox(scratch.path(), QStringLiteral("exit 3")));
    const QString target = QDir(scratch.path()).filePath(QStringLiteral("new.wav"));
    const Run run = convert({scratch.path(), m_input, target, 8000});
    QCOMPARE(run.outcome, Outcome::Failed);
    QVERIFY2(run.summary.endsWith(QStringLiteral("; no file was written.")),
             qPrintable(run.summary));
    QVERIFY(!QFileInfo::exists(target));
}

// An existing target must survive a full drive, and a new one must not appear half written.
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
        // Tried first with a command that does nothing. Where the system forbids user namespaces
        // the test is skipped instead of failing.
        if (QProcess::execute(QStringLiteral("unshare"), {"--map-root-user", "--mount", "true"})
            != 0)
            QSKIP("mounting a drive needs root or user namespaces");
        // The second process runs as root of its own namespace, so geteuid() is 0 there and this
        // branch is not entered again. Its mounts are not seen outside.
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
    // Declared after scratch and so run before scratch is removed: a folder with a drive mounted
    // on it cannot be deleted. It also runs when a check below fails.
    const auto unmount =
        qScopeGuard([&drive] { QProcess::execute(QStringLiteral("umount"), {drive}); });
    const QString target = QDir(drive).filePath(QStringLiteral("ring.wav"));
    if (targetExists)
        QVERIFY(writeFile(target, "the target as it was"));

    // 180 seconds at 8,000 samples, half a byte each, are 720,000 bytes, well over what the drive
    // holds. SoX therefore runs out of room with much of the sound still to write.
    const Run run = convert({{}, m_long, target, 8000});
    QCOMPARE(run.outcome, Outcome::BadOutput);
    // BadOutput covers several faults in the file. This tells a full drive from a file that is
    // short for another reason.
    QCOMPARE(run.result.check, ConversionResult::OutputCheck::NoRoom);
    QVERIFY2(run.summary.contains(QStringLiteral("there is not enough room for the converted file "
                                                 "on that drive; ")
                                  + (targetExists ? target + QStringLiteral(" was left as it was.")
                                                  : QStringLiteral("no file was written."))),
             qPrintable(run.summary));
    // Hidden entries are listed as well, so a staging folder left on the drive would be found
    // whatever its name.
    QCOMPARE(QDir(drive).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             targetExists ? QStringList{QStringLiteral("ring.wav")} : QStringList());
    if (targetExists)
        QCOMPARE(contents(target), QByteArray("the target as it was"));
}

// The folder either lives on under another name or is gone. In both cases the path the user chose
// no longer leads to it.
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
    // Kept beside the folder and not inside it, so that the script does not move or delete itself.
    QVERIFY(top.mkdir(QStringLiteral("bin")));
    const QString target = QDir(folder).filePath(QStringLiteral("ring.wav"));
    // The script ends early with SoX's own status if SoX fails. The folder is touched only after a
    // good conversion, which makes the move the only reason left for NotReplaced.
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
    // What may be left: the folder bin with the script in it and, after a rename, the moved
    // folder. The snapshot would also list entries inside the moved one, so it must be empty.
    QStringList expected{top.filePath(QStringLiteral("bin")),
                         top.filePath(QStringLiteral("bin/sox"))};
    if (QFileInfo::exists(folder + QStringLiteral(".moved")))
        expected << folder + QStringLiteral(".moved");
    // The keys of a QMap come in order, so the list they are compared with has to be sorted too.
    expected.sort();
    QCOMPARE(snapshot(top.path()).keys(), expected);
}

// The same empty folder serves as start directory and as the whole of PATH, so no sox can be found
// in either place.
void TestSoxConversion::soxMissing()
{
    QTemporaryDir empty;
    // PATH is changed only inside the lambda. It has its old value again before the checks,
    // whichever of them fails.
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

// Each row ends the run for a different reason before SoX is started. The input is left out where
// the outcome is NoInputChosen; otherwise it is a copy of the good sound.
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
    // The scratch folder holds no sox and is also the start directory, so the row without SoX
    // finds none. In the other rows PATH is set to the value it already has.
    const ScopedVariable path("PATH", soxFound ? qgetenv("PATH") : QFile::encodeName(dir.path()));

    const QString input =
        outcome == Outcome::NoInputChosen ? QString() : dir.filePath(QStringLiteral("in.wav"));
    SoxConversion conversion(
        {scratch.path(), input, output.isEmpty() ? output : dir.filePath(output), 16000});
    bool returned = false;
    bool endedAfterReturn = false;
    QSignalSpy finished(&conversion, &SoxConversion::finished);
    // The lambda notes what returned was at the moment of the signal. If start() emitted finished
    // itself, returned would still be false and the check below would fail. It must be connected
    // before start() for that reason.
    connect(&conversion, &SoxConversion::finished, this,
            [&returned, &endedAfterReturn] { endedAfterReturn = returned; });
    conversion.start();
    returned = true;
    // Nothing has run the event loop yet, so the spy must be empty. This also matters for the next
    // line, as wait() looks only for a signal still to come.
    QVERIFY(finished.isEmpty());
    QVERIFY(finished.wait(10000));
    QVERIFY(endedAfterReturn);
    // The outcome must be announced once and not a second time.
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.constFirst().at(0).value<ConversionResult>().outcome, outcome);
}

// The two scripts differ only in the commands put before the shared part. An ignored signal stays
// ignored after exec, so the sleep that follows ignores SIGTERM too.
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
    // With exec the sleep takes the place of the shell and keeps its process number. A signal sent
    // to the process therefore reaches the sleep and leaves no child behind.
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
    // started comes before start() returns, without the event loop having run.
    QCOMPARE(started.size(), 1);
    // The staging folder is made beside the target. The check is repeated for a while, with events
    // handled in between.
    QTRY_COMPARE(stagingFoldersIn(scratch.path()).size(), 1);
    // Once the stand-in has written, its trap is set.
    QTRY_VERIFY(QFileInfo(QDir(scratch.path())
                              .filePath(stagingFoldersIn(scratch.path()).value(0)
                                        + QStringLiteral("/sound.wav")))
                    .size()
                > 0);
    // By now there is a partial file to clear away, which is what makes the checks below worth
    // something.
    conversion.stop();
    QVERIFY(finished.wait(10000));
    // Ended by a signal or not, the run must count as stopped by the user and not as a crash or an
    // abort.
    QCOMPARE(finished.constFirst().at(0).value<ConversionResult>().outcome, Outcome::Stopped);
    QFile file(target);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("the target as it was"));
    // No partial file is left behind.
    QCOMPARE(stagingFoldersIn(scratch.path()), QStringList());
}

// Deletes the conversion in the middle of replacing the target. The target may then be the old
// file or the new one, but never a part of one; here the replacement has begun, so it must be the
// new one.
void TestSoxConversion::goneWhileItsFileIsPutInPlace()
{
    QTemporaryDir scratch;
    const QString target = QDir(scratch.path()).filePath(QStringLiteral("target.wav"));
    QVERIFY(writeFile(target, "the target as it was"));
    // The QPointer turns null when the object is deleted, which is how the test learns that the
    // handler below has run.
    QPointer<SoxConversion> conversion = new SoxConversion({{}, m_input, target, 16000});
    QSignalSpy finished(conversion.data(), &SoxConversion::finished);
    // Queued, it comes once SoX's file has been handed to be put in place,
    // as the window goes while that is under way.
    QObject context;
    // A direct connection would delete the object while it is still emitting its own signal.
    // Queued, the handler runs from the event loop after the emitting function has returned.
    connect(
        conversion, &SoxConversion::soxEnded, &context, [&] { delete conversion; },
        Qt::QueuedConnection);
    conversion->start();
    // Handles events until the conversion is gone. The 20 seconds have to cover SoX's whole run,
    // since the deletion waits for its end.
    QTRY_VERIFY_WITH_TIMEOUT(conversion.isNull(), 20000);

    // The replace under way was let finish: the target is the new file,
    // whole, and nothing of the run is left.
    QCOMPARE(phoneHeaderProblem(contents(target), 16000), QString());
    // The object that would have cleared the staging folder away is gone, yet the folder must be
    // too.
    QCOMPARE(stagingFoldersIn(scratch.path()), QStringList());
    // A conversion that is being destroyed announces no result. It also shows that the deletion
    // came before the regular end, or the spy would hold one signal.
    QCOMPARE(finished.size(), 0);
}

// Gives the tests a QCoreApplication, which the event loop and applicationFilePath() need, but no
// windows, so they run without a display.
QTEST_GUILESS_MAIN(TestSoxConversion)
#include "tst_SoxConversion.moc"
