#include "SoxConversion.h"

#include "SoxCommand.h"
#include "WavFormat.h"

#include <QTimer>

namespace {

constexpr int KillDelayMs = 3000;

} // namespace

SoxConversion::SoxConversion(Request request, QObject *parent)
    : QObject(parent)
    , m_request(std::move(request))
{
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.setProcessEnvironment(SoxCommand::environment());

    connect(&m_process, &QProcess::readyRead, this, [this] { m_reader.feed(m_process.readAll()); });
    connect(&m_process, &QProcess::finished, this, &SoxConversion::processFinished);
    connect(&m_process, &QProcess::errorOccurred, this, &SoxConversion::processError);
    connect(&m_reader, &SoxOutputReader::line, this, &SoxConversion::outputLine);
    connect(&m_reader, &SoxOutputReader::progress, this, &SoxConversion::progress);
}

SoxConversion::~SoxConversion()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.disconnect(this);
        m_process.kill();
        m_process.waitForFinished(KillDelayMs);
    }
}

void SoxConversion::start()
{
    if (m_request.output.isEmpty()) {
        finish(Outcome::NoOutputChosen,
               tr("No output file has been chosen, so nothing was written."));
        return;
    }
    const QString sox = SoxCommand::findSox(m_request.startDirectory);
    if (sox.isEmpty()) {
        finish(Outcome::SoxNotFound,
               tr("SoX was not found: there is no executable sox %1. Install the package sox.")
                   .arg(SoxCommand::searchedPlaces(m_request.startDirectory)));
        return;
    }

    m_target = std::make_unique<StagedTarget>(m_request.output);
    if (!m_target->create()) {
        finish(Outcome::OutputNotCreated, m_target->errorString());
        return;
    }

    const QStringList arguments =
        SoxCommand::arguments(m_request.input, m_target->stagingPath(), m_request.rate);
    emit started(SoxCommand::shellCommand(sox, arguments));
    m_process.start(sox, arguments, QIODevice::ReadOnly);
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
               tr("SoX could not be started: %1").arg(m_process.errorString()));
}

void SoxConversion::processFinished(int exitCode, QProcess::ExitStatus status)
{
    m_reader.feed(m_process.readAll());
    m_reader.finish();
    if (m_stopRequested) {
        finish(Outcome::Stopped, tr("SoX was stopped; the output file was left as it was."));
    } else if (status == QProcess::CrashExit) {
        finish(Outcome::Crashed,
               tr("SoX crashed or was killed; the output file was left as it was."));
    } else if (exitCode != 0) {
        finish(Outcome::Failed,
               tr("SoX failed with exit status %1; the output file was left as it was.")
                   .arg(exitCode));
    } else if (const QString problem = checkOutput(); !problem.isEmpty()) {
        finish(Outcome::BadOutput, tr("SoX reported success, but the file it wrote %1; the output "
                                      "file was left as it was.")
                                       .arg(problem));
    } else if (!m_target->replaceTarget()) {
        finish(Outcome::NotReplaced, m_target->errorString());
    } else {
        finish(Outcome::Converted, tr("Converted."));
    }
}

QString SoxConversion::checkOutput() const
{
    const WavFormat format = WavFormat::read(m_target->stagingPath());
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
    // SoX stopped by a signal from elsewhere still exits 0, with a file that
    // is whole but short. Resampling may round the length by a few samples.
    constexpr quint64 RoundingFrames = 64;
    const quint64 expected = m_reader.announcedFrames();
    if (format.frames + RoundingFrames < expected)
        return tr("holds %1 of the %2 samples SoX announced").arg(format.frames).arg(expected);
    return {};
}

void SoxConversion::finish(Outcome outcome, const QString &summary)
{
    if (m_finished)
        return;
    m_finished = true;
    if (m_target)
        m_target->discard();
    emit finished(outcome, summary);
}
