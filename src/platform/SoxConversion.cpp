/*
 * Runs one SoX conversion from request to reported outcome. start() finds the program, creates a
 * new staging file beside the target and launches SoX on it. Output then arrives through the event
 * loop, where readOutput() splits it into progress and text lines and noteHeaderLine() picks up
 * the announced length. When the process ends, processFinished() sorts out the result, and a file
 * that passes checkOutput() is renamed to the target. Outcomes go through finish(), which removes
 * the staging file first. Early failures are reported from inside start(), so listeners must be
 * connected before it is called.
 */
#include "SoxConversion.h"

#include "WavFormat.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Used twice: how long stop() lets SoX end by itself before killing it, and the longest the
// destructor blocks after a kill.
constexpr int KillDelayMs = 3000;

// SOX_OPTS would add options of the user's to every run.
constexpr char SoxOptions[] = "SOX_OPTS";

QString quoted(const QString &word)
{
    // An empty word does not match, because of the +, and so becomes '' rather than vanishing from
    // the command line.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_@%+=:,./-]+$"));
    if (plain.match(word).hasMatch())
        return word;
    // A single quote cannot be escaped inside single quotes, so each one closes the string, adds
    // \' and reopens it: it's becomes 'it'\''s'.
    return QLatin1Char('\'') + QString(word).replace(QLatin1Char('\''), QStringLiteral("'\\''"))
           + QLatin1Char('\'');
}

} // namespace

SoxConversion::SoxConversion(Request request, QObject *parent)
    : QObject(parent)
    , m_request(std::move(request))
{
    // SoX writes its headers and progress to standard error; merging the channels lets
    // readOutput() get everything from one stream.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.setProcessEnvironment(environment());

    connect(&m_process, &QProcess::readyRead, this, [this] { readOutput(false); });
    connect(&m_process, &QProcess::finished, this, &SoxConversion::processFinished);
    connect(&m_process, &QProcess::errorOccurred, this, &SoxConversion::processError);
}

SoxConversion::~SoxConversion()
{
    if (m_process.state() != QProcess::NotRunning) {
        // Disconnected before the kill, since waitForFinished() would otherwise deliver the end of
        // the process to an object being destroyed, which would then emit finished().
        m_process.disconnect(this);
        m_process.kill();
        m_process.waitForFinished(KillDelayMs);
    }
    removeStaging();
}

QProcessEnvironment SoxConversion::environment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QString::fromLatin1(SoxOptions));
    return environment;
}

QString SoxConversion::findSox(const QString &startDirectory)
{
    // An empty path would make QDir mean the current directory, so it goes straight to the search
    // path. An empty result means that no sox was found.
    if (!startDirectory.isEmpty()) {
        // Directories usually carry the execute bit too, hence the isFile() test beside
        // isExecutable().
        const QFileInfo local(QDir(startDirectory).filePath(QStringLiteral("sox")));
        if (local.isFile() && local.isExecutable())
            return local.absoluteFilePath();
    }
    return QStandardPaths::findExecutable(QStringLiteral("sox"));
}

QStringList SoxConversion::arguments(const QString &input, const QString &output, int rate)
{
    // --no-glob keeps SoX from reading wildcards in a name as a pattern, and
    // -t wav makes the output WAV whatever its name; -S feeds the progress bar.
    return {QStringLiteral("-V"),        QStringLiteral("-S"),
            QStringLiteral("--no-glob"), input,
            QStringLiteral("-r"),        QString::number(rate),
            QStringLiteral("-c"),        QStringLiteral("1"),
            QStringLiteral("-e"),        QStringLiteral("ima-adpcm"),
            QStringLiteral("-t"),        QStringLiteral("wav"),
            QStringLiteral("--no-glob"), output};
}

QString SoxConversion::shellCommand(const QString &program, const QStringList &arguments)
{
    QStringList words;
    // The run itself drops the variable through environment(); the pasted command needs env -u for
    // the same effect, but only where the variable is set.
    if (qEnvironmentVariableIsSet(SoxOptions))
        words << QStringLiteral("env") << QStringLiteral("-u") << QString::fromLatin1(SoxOptions);
    words << quoted(program);
    for (const QString &argument : arguments)
        words << quoted(argument);
    return words.join(QLatin1Char(' '));
}

void SoxConversion::start()
{
    if (m_request.output.isEmpty()) {
        finish(Outcome::NoOutputChosen,
               tr("No output file has been chosen, so nothing was written."));
        return;
    }
    const QString sox = findSox(m_request.startDirectory);
    if (sox.isEmpty()) {
        const QString path = qEnvironmentVariable("PATH");
        const QString where =
            m_request.startDirectory.isEmpty()
                ? tr("along PATH (%1)").arg(path)
                : tr("in %1 or along PATH (%2)").arg(m_request.startDirectory, path);
        finish(Outcome::SoxNotFound,
               tr("SoX was not found: there is no executable sox %1. Install the package sox.")
                   .arg(where));
        return;
    }

    // A fresh name beside the target, created here so that no existing file
    // is ever written to; SoX fills it.
    const QDir directory = QFileInfo(m_request.output).absoluteDir();
    // Asked for in full because the staging file becomes the target by renaming, and so its
    // permissions become the target's.
    const QFileDevice::Permissions everyone = QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                              | QFileDevice::ReadGroup | QFileDevice::WriteGroup
                                              | QFileDevice::ReadOther | QFileDevice::WriteOther;
    QFile staging;
    int attempts = 0;
    // Tries again only when the name is already taken, for at most 100 names; any other failure,
    // such as a directory without write access, ends the loop at once. The number is padded to
    // eight hex digits: 42 gives .wavoria-0000002a.part.
    do {
        staging.setFileName(directory.filePath(
            QStringLiteral(".wavoria-%1.part")
                .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'))));
        // The umask trims the permissions, as for any new file of the user's.
        if (staging.open(QIODevice::WriteOnly | QIODevice::NewOnly, everyone))
            break;
    } while (QFileInfo::exists(staging.fileName()) && ++attempts < 100);
    if (!staging.isOpen()) {
        finish(Outcome::OutputNotCreated,
               tr("Cannot create a file in %1: %2")
                   .arg(QDir::toNativeSeparators(directory.path()), staging.errorString()));
        return;
    }
    // Recorded only once the file has been created here, so removeStaging() cannot delete a file
    // that belongs to someone else.
    m_staging = staging.fileName();
    staging.close();

    const QStringList arguments =
        SoxConversion::arguments(m_request.input, m_staging, m_request.rate);
    // Emitted before the process starts, so that the command line comes ahead of any output or
    // failure.
    emit started(shellCommand(sox, arguments));
    m_process.start(sox, arguments, QIODevice::ReadOnly);
}

void SoxConversion::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // Set before the signal goes out: processFinished() tests it first, and so reports Stopped
    // whether SoX exits normally or dies from the signal.
    m_stopRequested = true;
    m_process.terminate();
    // With the process as context object, the timer lapses if the process object is destroyed
    // first; killing a process that has already ended does nothing.
    QTimer::singleShot(KillDelayMs, &m_process, &QProcess::kill);
}

void SoxConversion::readOutput(bool flush)
{
    static const QRegularExpression progressLine(QStringLiteral("^In:\\s*([0-9.]+)%"));
    // A read can end in the middle of a line, so the unfinished rest waits in m_pending. From
    // "In:12.5% x\rIn:1", the first part gives progress 12 and "In:1" stays for the next call.
    m_pending += m_process.readAll();
    qsizetype begin = 0;
    for (qsizetype i = 0; i < m_pending.size(); ++i) {
        const char c = m_pending.at(i);
        if (c != '\n' && c != '\r')
            continue;
        const QString line = QString::fromLocal8Bit(m_pending.mid(begin, i - begin)).trimmed();
        begin = i + 1;
        // SoX redraws its progress line in place, ending it with a carriage return.
        const QRegularExpressionMatch match = progressLine.match(line);
        if (match.hasMatch())
            emit progress(qBound(0, int(match.captured(1).toDouble()), 100), line);
        else if (c == '\n' || !line.isEmpty()) {
            // Blank lines ended by a newline are passed on as part of SoX's layout; blank ones
            // ended by a carriage return are dropped.
            noteHeaderLine(line);
            emit outputLine(line);
        }
    }
    m_pending.remove(0, begin);
    // At the end of the process no terminator will follow, so the rest goes out as a line of its
    // own.
    if (flush && !m_pending.isEmpty()) {
        emit outputLine(QString::fromLocal8Bit(m_pending));
        m_pending.clear();
    }
}

void SoxConversion::noteHeaderLine(const QString &line)
{
    // Takes 32000 from "Duration : 00:00:02.00 = 32000 samples". The input's header has such a
    // line too, so only the first match after "Output File" counts.
    static const QRegularExpression duration(QStringLiteral("^Duration\\s*:.*=\\s*(\\d+) samples"));
    if (line.startsWith(QLatin1String("Output File")))
        m_inOutputHeader = true;
    else if (const QRegularExpressionMatch match = duration.match(line);
             m_inOutputHeader && match.hasMatch()) {
        m_expectedFrames = match.captured(1).toULongLong();
        m_inOutputHeader = false;
    }
}

void SoxConversion::processError(QProcess::ProcessError error)
{
    // QProcess emits no finished() when a start fails, so this case must be reported here; a crash
    // is followed by finished() and is left to processFinished().
    if (error == QProcess::FailedToStart)
        finish(Outcome::FailedToStart,
               tr("SoX could not be started: %1").arg(m_process.errorString()));
}

void SoxConversion::processFinished(int exitCode, QProcess::ExitStatus status)
{
    // Drained first, so that the last lines precede finished() and the announced length is known
    // to checkOutput().
    readOutput(true);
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
    } else if (std::rename(QFile::encodeName(m_staging).constData(),
                           QFile::encodeName(m_request.output).constData())
               != 0) {
        finish(Outcome::NotReplaced,
               tr("The converted file could not be named %1: %2")
                   .arg(m_request.output, QString::fromLocal8Bit(std::strerror(errno))));
    } else {
        // The staging name no longer exists after the rename, so finish() is left nothing to
        // remove.
        m_staging.clear();
        finish(Outcome::Converted, tr("Converted."));
    }
}

// Returns the words that complete "the file it wrote ..." in processFinished(), or an empty string
// if the file passes.
QString SoxConversion::checkOutput() const
{
    const WavFormat format = WavFormat::read(m_staging);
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
    // With 32000 announced, 31936 frames pass and 31935 do not. Adding on the left avoids an
    // unsigned wrap when fewer than 64 are announced; with no length seen, the expected count is 0
    // and the test passes.
    if (format.frames + RoundingFrames < m_expectedFrames)
        return tr("holds %1 of the %2 samples SoX announced")
            .arg(format.frames)
            .arg(m_expectedFrames);
    return {};
}

void SoxConversion::finish(Outcome outcome, const QString &summary)
{
    // The first outcome wins; later calls neither emit again nor touch files.
    if (m_finished)
        return;
    m_finished = true;
    removeStaging();
    emit finished(outcome, summary);
}

void SoxConversion::removeStaging()
{
    if (!m_staging.isEmpty()) {
        QFile::remove(m_staging);
        m_staging.clear();
    }
}
