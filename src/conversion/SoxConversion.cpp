// SPDX-License-Identifier: GPL-3.0-or-later
#include "SoxConversion.h"

#include "SoxCommand.h"
#include "TargetText.h"
#include "WavFormat.h"
#include "platform/Platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QThread>
#include <QTimer>

namespace {

constexpr int KillDelayMs = 3000;

// SoX's rate change rounds the new length to the nearest sample; one either
// way allows for a half it rounds the other way.
constexpr quint64 RoundingFrames = 1;

// The length SoX's rate change makes of a length, a half rounded up, in
// integers so that no length is too long for it.
quint64 resampled(quint64 frames, quint64 from, quint64 to)
{
    return frames / from * to + (frames % from * to * 2 + from) / (from * 2);
}

} // namespace

SoxConversion::SoxConversion(Request request, QObject *parent)
    : QObject(parent)
    , m_request(std::move(request))
{
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.setProcessEnvironment(SoxCommand::environment());

    connect(&m_process, &QProcess::started, this, &SoxConversion::soxStarted);
    connect(&m_process, &QProcess::readyRead, this, [this] { m_reader.feed(m_process.readAll()); });
    connect(&m_process, &QProcess::finished, this, &SoxConversion::processFinished);
    connect(&m_process, &QProcess::errorOccurred, this, &SoxConversion::processError);
    connect(&m_reader, &SoxOutputReader::line, this, &SoxConversion::outputLine);
    connect(&m_reader, &SoxOutputReader::progress, this, &SoxConversion::progress);
}

SoxConversion::~SoxConversion()
{
    // A replace under way is let finish: the target is then the old file or
    // the new one, never half of either.
    if (m_replacing)
        m_replacing->wait();
    if (m_process.state() != QProcess::NotRunning) {
        m_process.disconnect(this);
        m_process.kill();
        m_process.waitForFinished(KillDelayMs);
    }
}

void SoxConversion::start()
{
    if (m_request.output.isEmpty()) {
        finish(Outcome::NoOutputChosen, tr("No output file has been chosen; no file was written."));
        return;
    }
    // Whoever asks: SoX writing over the file it reads destroys it.
    if (const Platform::Sameness same = Platform::sameFile(m_request.input, m_request.output)) {
        finish(Outcome::OutputIsInput,
               same.kind == Platform::Sameness::Kind::SameContents
                   ? TargetText::sameContents(m_request.output, m_request.input)
                   : tr("The output file is the input file %1; it was left as it was.")
                         .arg(m_request.input));
        return;
    }
    const QString sox = SoxCommand::findSox(m_request.startDirectory);
    if (sox.isEmpty()) {
        finish(Outcome::SoxNotFound,
               tr("SoX was not found: there is no executable sox %1. Install the package sox.")
                   .arg(SoxCommand::searchedPlaces(m_request.startDirectory)));
        return;
    }
    if (!readInput())
        return;

    m_target =
        std::make_unique<StagedTarget>(m_request.output, Platform::fileStatus(m_input.get()));
    if (!m_target->create()) {
        finish(m_target->refused() ? Outcome::TargetRefused : Outcome::OutputNotCreated,
               m_target->errorString());
        return;
    }

    // SoX says itself why a file it cannot read cannot be read, by its name.
    const QString input = m_input.isValid() ? Platform::handlePath(m_input.get()) : m_request.input;
    const QStringList arguments =
        SoxCommand::arguments(input, m_target->sinkPath(), m_request.rate, m_ignoreInputLength);
    // The staged file is ours and new; SoX's notice that it overwrites it
    // would read as if a file of the user's were overwritten.
    m_reader.ignoreOverwriting(m_target->sinkPath());
    Platform::prepareChild(m_process, {m_target->sinkHandle(), m_input.get()});
    emit started(SoxCommand::shellCommand(sox, arguments), m_target->targetPath());
    m_process.start(sox, arguments, QIODevice::ReadOnly);
}

bool SoxConversion::readInput()
{
    const WavFormat input = WavFormat::read(m_request.input, &m_input);
    const QString name = QDir::toNativeSeparators(m_request.input);
    // SoX would wait for a pipe's writer or read a device without end.
    if (!input.otherKind.isEmpty()) {
        finish(Outcome::InputRefused,
               tr("%1 is %2, not a sound file; choose a WAV file.").arg(name, input.otherKind));
        return false;
    }
    if (input.tooManyChunks) {
        finish(Outcome::InputRefused,
               tr("%1 holds more than %2 chunks before its sound, far more than a sound file "
                  "has; choose a WAV file.")
                   .arg(name)
                   .arg(WavFormat::MaxChunks));
        return false;
    }
    // SoX says why a file it cannot read cannot be read.
    if (!input.error.isEmpty())
        return true;
    // A size field that cannot be right would make SoX stop early or read on
    // for hours; a right one keeps it from reading the chunks after the sound.
    m_ignoreInputLength = input.length != WavFormat::Length::Consistent;
    m_inputCutShort = input.length == WavFormat::Length::PastEnd;
    // SoX decodes every block to its end, so the result is judged by what it
    // decodes, not by the fact chunk's count.
    if (input.frames > 0 && input.sampleRate > 0)
        m_expectedFrames = resampled(input.frames, input.sampleRate, quint64(m_request.rate));
    return true;
}

void SoxConversion::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_stopRequested = true;
    m_process.terminate();
    QTimer::singleShot(KillDelayMs, &m_process, &QProcess::kill);
}

void SoxConversion::processError(QProcess::ProcessError error)
{
    if (error == QProcess::FailedToStart)
        finish(Outcome::FailedToStart,
               tr("SoX could not be started: %1; %2.").arg(m_process.errorString(), untouched()));
}

void SoxConversion::processFinished(int exitCode, QProcess::ExitStatus status)
{
    m_reader.feed(m_process.readAll());
    m_reader.finish();
    emit soxEnded();
    quint64 frames = 0;
    if (m_stopRequested) {
        finish(Outcome::Stopped, tr("SoX was stopped; %1.").arg(untouched()));
    } else if (status == QProcess::CrashExit) {
        finish(Outcome::Crashed, tr("SoX crashed or was killed; %1.").arg(untouched()));
    } else if (m_reader.aborted()) {
        finish(Outcome::Aborted,
               tr("SoX was stopped from outside the program (it said \"Aborted.\"); %1.")
                   .arg(untouched()));
    } else if (exitCode != 0) {
        finish(Outcome::Failed,
               tr("SoX failed with exit status %1; %2.").arg(exitCode).arg(untouched()));
    } else if (!m_target->folderStillThere()) {
        finish(Outcome::NotReplaced, m_target->errorString());
    } else if (const QString problem = checkOutput(&frames); !problem.isEmpty()) {
        finish(Outcome::BadOutput,
               tr("SoX reported success, but the file it wrote %1; %2.").arg(problem, untouched()));
    } else if (frames == 0) {
        finish(Outcome::NoSound, tr("The input holds no sound; %1.").arg(untouched()));
    } else {
        m_writtenFrames = frames;
        replaceTarget();
    }
}

void SoxConversion::replaceTarget()
{
    // Flushing the file and its folder to the disk can take a large part of a
    // second on a slow card; the window goes on painting meanwhile. Nothing
    // else touches the staged target until the thread has ended.
    m_replacing.reset(QThread::create([this] { m_replaced = m_target->replaceTarget(); }));
    connect(m_replacing.get(), &QThread::finished, this, [this] {
        if (!m_replaced)
            finish(Outcome::NotReplaced, m_target->errorString());
        else if (const QString warned = warnings(); !warned.isEmpty())
            finish(Outcome::ConvertedWithWarnings, warned);
        else
            finish(Outcome::Converted, made());
    });
    m_replacing->start();
}

QString SoxConversion::made() const
{
    // Which file, at which rate and how long: a glance tells that it is the
    // sound the user meant.
    const double seconds = double(m_writtenFrames) / m_request.rate;
    return tr("Converted: %1, %2 kHz, %3 s")
        .arg(QFileInfo(m_target->targetPath()).fileName())
        .arg(m_request.rate / 1000)
        .arg(QLocale().toString(seconds, 'f', 1));
}

QString SoxConversion::untouched() const
{
    if (m_target && m_target->targetExisted())
        return tr("the existing file %1 was kept").arg(m_target->targetPath());
    return tr("no file was written");
}

QString SoxConversion::checkOutput(quint64 *frames) const
{
    QFile staged;
    if (!m_target->openStaged(staged))
        return tr("could not be read back (%1)").arg(m_target->errorString());
    const WavFormat format = WavFormat::read(staged);
    if (!format.error.isEmpty())
        return tr("is no WAV file (%1)").arg(format.error);
    if (format.formatTag != WavFormat::ImaAdpcm || format.bitsPerSample != 4)
        return tr("does not hold IMA ADPCM samples");
    if (format.channels != 1)
        return tr("has %n channel(s), not one", nullptr, format.channels);
    if (format.sampleRate != quint32(m_request.rate))
        return tr("has a rate of %1 rather than %2").arg(format.sampleRate).arg(m_request.rate);
    if (!format.complete)
        return tr("is shorter than its header says");
    // A full disk, a cut-off write or SoX stopped early leave a whole file
    // that holds less than the input. SoX pads the last block and counts
    // what it wrote in the fact chunk.
    const quint64 written = format.writtenFrames;
    const quint64 expected = m_expectedFrames ? m_expectedFrames : m_reader.announcedFrames();
    if (expected > 0
        && (written + RoundingFrames < expected || written > expected + RoundingFrames))
        return tr("holds %1 samples where the input makes %2").arg(written).arg(expected);
    *frames = written;
    return {};
}

QString SoxConversion::warnings() const
{
    QStringList said;
    // A count beyond the samples written cannot be a count of them.
    if (const quint64 clipped = m_reader.clippedSamples();
        clipped > 0 && clipped <= m_writtenFrames)
        said << tr("SoX had to clip %n sample(s) to full scale, so the sound may be distorted; a "
                   "quieter input avoids it",
                   nullptr, int(qMin<quint64>(clipped, INT_MAX)));
    else if (m_reader.clipped())
        said << tr("SoX had to clip the sound to full scale, so it may be distorted; a quieter "
                   "input avoids it");
    if (m_inputCutShort || m_reader.inputEndedEarly())
        said << tr("the input file ends before its header says, so only the sound it holds was "
                   "converted");
    if (said.isEmpty())
        return {};
    return tr("Converted, but %1.").arg(said.join(tr("; and ")));
}

void SoxConversion::finish(Outcome outcome, const QString &summary)
{
    if (m_finished)
        return;
    m_finished = true;
    if (m_target)
        m_target->discard();
    // Whoever started the run, or is inside a call of ours, has returned
    // before it hears that the run is over.
    QTimer::singleShot(0, this, [this, outcome, summary] { emit finished(outcome, summary); });
}
