// SPDX-License-Identifier: GPL-3.0-or-later
#include "SoxConversion.h"

#include "PhoneFile.h"
#include "SoxCommand.h"
#include "WavFormat.h"
#include "platform/Platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>
#include <QTimer>

#include <functional>

namespace {

constexpr int KillDelayMs = 3000;

// One thread for the replaces, one run's at a time, kept for a run that
// follows soon; Qt's shared pool would start others beside it now and then.
class ReplacePool : public QThreadPool {
public:
    ReplacePool() { setMaxThreadCount(1); }
};
Q_GLOBAL_STATIC(ReplacePool, replacePool)

} // namespace

SoxConversion::SoxConversion(Request request, QObject *parent)
    : QObject(parent)
    , m_request(std::move(request))
{
    m_result.input = m_request.input;
    m_result.output = m_request.output;
    m_result.rate = m_request.rate;
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    SoxCommand::setEnvironment(m_process);

    connect(&m_process, &QProcess::started, this, &SoxConversion::soxStarted);
    connect(&m_process, &QProcess::readyRead, this, [this] { m_reader.feed(m_process.readAll()); });
    connect(&m_process, &QProcess::finished, this, &SoxConversion::processFinished);
    connect(&m_process, &QProcess::errorOccurred, this, &SoxConversion::processError);
    connect(&m_reader, &SoxOutputReader::lines, this, &SoxConversion::outputLines);
    connect(&m_reader, &SoxOutputReader::progress, this, &SoxConversion::progress);
}

SoxConversion::~SoxConversion()
{
    // A replace under way is let finish: the target is then the old file or
    // the new one, never half of either.
    if (m_replacing)
        m_replaceDone.acquire();
    if (m_process.state() != QProcess::NotRunning) {
        m_process.disconnect(this);
        m_process.kill();
        m_process.waitForFinished(KillDelayMs);
    }
}

void SoxConversion::start()
{
    if (m_request.output.isEmpty()) {
        finish(Outcome::NoOutputChosen);
        return;
    }
    m_targetExisted = QFileInfo::exists(m_request.output);
    if (m_request.input.isEmpty()) {
        finish(Outcome::NoInputChosen);
        return;
    }
    // Whoever asks: SoX writing over the file it reads destroys it.
    resolvePaths();
    if (*m_sameness) {
        m_result.sameContents = m_sameness->kind == Platform::Sameness::Kind::SameContents;
        finish(Outcome::OutputIsInput);
        return;
    }
    const QString &output = m_resolvedOutput;
    const QString sox = SoxCommand::findSox(m_request.startDirectory);
    if (sox.isEmpty()) {
        m_result.startDirectory = m_request.startDirectory;
        m_result.searchPath = qEnvironmentVariable("PATH");
        finish(Outcome::SoxNotFound);
        return;
    }
    if (!readInput())
        return;

    m_target =
        std::make_unique<StagedTarget>(m_request.output, Platform::fileStatus(m_input.get()));
    if (!m_target->create(output)) {
        m_result.targetFault = m_target->fault();
        finish(m_target->refused() ? Outcome::TargetRefused : Outcome::OutputNotCreated);
        return;
    }
    m_targetExisted = m_target->targetExisted();

    // SoX reads the file that was checked, through its handle; only where no
    // handle could be kept does it get the name.
    m_soxInput = m_input.isValid() ? Platform::handlePath(m_input.get()) : m_request.input;
    const QStringList arguments = SoxCommand::arguments(
        m_soxInput, m_target->sinkPath(), m_request.rate, m_ignoreInputLength, m_inputType);
    // The staged file is ours and new; SoX's notice that it overwrites it
    // would read as if a file of the user's were overwritten.
    m_reader.ignoreOverwriting(m_target->sinkPath());
    Platform::prepareChild(m_process, {m_target->sinkHandle(), m_input.get()});
    emit started(SoxCommand::shellCommand(sox, arguments), m_target->targetPath());
    m_process.start(sox, arguments, QIODevice::ReadOnly);
    // Where the child is executed before start() returns, as with vfork, its
    // start is told now rather than after whatever the event loop has queued.
    if (m_process.state() == QProcess::Starting)
        m_process.waitForStarted(0);
}

bool SoxConversion::outputIsInput()
{
    if (m_request.input == m_request.output)
        return true;
    if (m_request.input.isEmpty() || m_request.output.isEmpty())
        return false;
    resolvePaths();
    return bool(*m_sameness);
}

void SoxConversion::resolvePaths()
{
    // The output is resolved once, for this check and for the staging.
    if (m_sameness)
        return;
    m_resolvedOutput = Platform::resolvedPath(m_request.output);
    m_sameness =
        Platform::sameResolvedFile(Platform::resolvedPath(m_request.input), m_resolvedOutput);
}

bool SoxConversion::readInput()
{
    const WavFormat input = WavFormat::read(m_request.input, &m_input);
    // SoX would wait for a pipe's writer or read a device without end; a
    // file that cannot be opened is told before SoX is asked.
    if (input.problem == WavFormat::Problem::NotARegularFile
        || input.problem == WavFormat::Problem::CannotOpen) {
        m_result.inputKind = input.kind;
        m_result.inputError = input.openError;
        finish(Outcome::InputRefused);
        return false;
    }
    m_inputType = SoxCommand::inputType(m_request.input, input.start);
    // SoX says why a file it cannot read cannot be read.
    if (!input.isWav())
        return true;
    // A size field that cannot be right would make SoX stop early or read on
    // for hours; a right one keeps it from reading the chunks after the sound.
    m_ignoreInputLength = input.length != WavFormat::Length::Consistent;
    m_result.inputCutShort = input.length == WavFormat::Length::PastEnd;
    m_inputFrames = input.frames;
    m_inputChannels = input.channels;
    m_result.expectedFrames = PhoneFile::expectedFrames(input, m_request.rate);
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
    if (error != QProcess::FailedToStart)
        return;
    m_result.startError = m_process.errorString();
    finish(Outcome::FailedToStart);
}

void SoxConversion::processFinished(int exitCode, QProcess::ExitStatus status)
{
    m_reader.feed(m_process.readAll());
    m_reader.finish();
    emit soxEnded();
    // SoX's file goes to the disk on the replace's thread while it is read and
    // checked here: the sync is the longest part of the replace, and a file
    // that then fails its check is removed all the same.
    if (!m_stopRequested && status == QProcess::NormalExit && exitCode == 0)
        if (std::function<void()> flush = m_target->flush())
            replacePool()->start(std::move(flush));
    m_result.exitCode = exitCode;
    m_result.soxReason = m_reader.failure();
    // SoX names the file by the handle it was given; the user knows it by its name.
    m_result.soxText = m_reader.failureText();
    if (m_soxInput != m_request.input)
        m_result.soxText.replace(m_soxInput, QDir::toNativeSeparators(m_request.input));
    if (m_stopRequested) {
        finish(Outcome::Stopped);
    } else if (status == QProcess::CrashExit) {
        finish(Outcome::Crashed);
    } else if (m_reader.aborted()) {
        finish(Outcome::Aborted);
    } else if (exitCode != 0) {
        finish(Outcome::Failed);
    } else if (!m_target->folderStillThere()) {
        m_result.targetFault = m_target->fault();
        finish(Outcome::NotReplaced);
    } else if (!checkOutput()) {
        finish(Outcome::BadOutput);
    } else if (m_result.frames == 0) {
        // SoX ends with success also where it could not read the sound.
        finish(m_reader.failure() != ConversionResult::SoxReason::None ? Outcome::Failed
               : m_inputFrames > 0                                     ? Outcome::TooShort
                                                                       : Outcome::NoSound);
    } else {
        noteWarnings();
        replaceTarget();
    }
}

bool SoxConversion::checkOutput()
{
    using Check = ConversionResult::OutputCheck;
    QFile staged;
    if (!m_target->readStaged(staged)) {
        m_result.targetFault = m_target->fault();
        m_result.check = Check::Unreadable;
        return false;
    }
    const WavFormat format = WavFormat::read(staged);
    m_result.outputChannels = format.channels;
    m_result.outputRate = format.sampleRate;
    m_result.frames = format.writtenFrames;
    // A WAV file of no sound is told as such: SoX_ng gives it a data size
    // and a fact count that no sound stands behind.
    if (format.isWav() && format.dataBytes == 0) {
        m_result.frames = 0;
        m_result.check = Check::Passed;
        return true;
    }
    quint64 &expected = m_result.expectedFrames;
    // Without a length from the input's header, the one SoX announced from
    // what it read of the input's.
    if (expected == 0 && m_inputFrames == 0) {
        expected = m_reader.announcedFrames();
        m_result.expectedAnnounced = expected > 0;
    }
    m_result.check = PhoneFile::check(format, m_request.rate, expected > 0 || m_inputFrames > 0,
                                      expected, m_target->stagingPath());
    // Where SoX's own count was the measure, fewer samples mean that SoX
    // found fewer in the input than its header said: what it holds was
    // converted.
    if (m_result.check == Check::LengthDiffers && m_result.expectedAnnounced
        && m_result.frames < expected) {
        m_result.inputCutShort = true;
        m_result.check = Check::Passed;
    }
    return m_result.check == Check::Passed;
}

void SoxConversion::noteWarnings()
{
    using Stage = ConversionResult::ClipStage;
    const SoxOutputReader::Clip clip = m_reader.worstClip();
    // A count beyond the samples its stage makes cannot be a count of them.
    const quint64 most = clip.stage == Stage::Input    ? m_inputFrames * m_inputChannels
                         : clip.stage == Stage::Mixing ? m_inputFrames
                                                       : m_result.frames;
    if (clip.stage != Stage::None && clip.stage != Stage::Unknown && clip.samples > 0
        && clip.samples <= most) {
        m_result.clipStage = clip.stage;
        m_result.clippedSamples = clip.samples;
    } else if (m_reader.clipped()) {
        m_result.clipStage = Stage::Unknown;
    }
    m_result.inputCutShort = m_result.inputCutShort || m_reader.inputEndedEarly();
}

void SoxConversion::replaceTarget()
{
    // Flushing the file and its folder to the disk can take a large part of a
    // second on a slow card; the window goes on painting meanwhile. Nothing
    // else touches the staged target until the replace has ended.
    m_replacing = true;
    replacePool()->start([this] {
        Platform::Handle emptied;
        const bool replaced = m_target->replaceTarget(&emptied);
        QMetaObject::invokeMethod(
            this, [this, replaced] { replaceEnded(replaced); }, Qt::QueuedConnection);
        m_replaceDone.release();
        // The removed staging folder is freed on the drive as its last handle
        // closes, a tenth of a millisecond on ext4 that no one waits for.
    });
}

void SoxConversion::replaceEnded(bool replaced)
{
    if (!replaced) {
        m_result.targetFault = m_target->fault();
        finish(Outcome::NotReplaced);
        return;
    }
    const bool warned =
        m_result.clipStage != ConversionResult::ClipStage::None || m_result.inputCutShort;
    finish(warned ? Outcome::ConvertedWithWarnings : Outcome::Converted);
}

void SoxConversion::finish(Outcome outcome)
{
    if (m_finished)
        return;
    m_finished = true;
    if (m_target) {
        m_target->discard();
        m_result.leftovers = m_target->leftovers();
    }
    using Target = ConversionResult::Target;
    m_result.outcome = outcome;
    // A name whose folder sync failed is the result's all the same, if
    // perhaps not through a power cut.
    if (succeeded(outcome) || m_result.targetFault.kind == TargetFault::Kind::NameNotSynced)
        m_result.target = m_targetExisted ? Target::Replaced : Target::Created;
    else if (m_result.targetFault.kind == TargetFault::Kind::RewriteInterrupted)
        m_result.target = Target::RecoveryFile;
    else if (outcome != Outcome::NoOutputChosen && m_targetExisted)
        m_result.target = Target::KeptAsItWas;
    else
        m_result.target = Target::NoneWritten;
    if (m_result.target == Target::RecoveryFile)
        m_result.recoveryFile = m_result.targetFault.place;
    // Whoever started the run, or is inside a call of ours, has returned
    // before it hears that the run is over.
    QTimer::singleShot(0, this, [this] { emit finished(m_result); });
}
