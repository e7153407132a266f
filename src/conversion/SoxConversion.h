// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ConversionResult.h"
#include "SoxOutputReader.h"
#include "StagedTarget.h"

#include <QObject>
#include <QProcess>
#include <QSemaphore>
#include <QString>

#include <memory>
#include <optional>

// One run of SoX that turns a sound file into a one-channel IMA ADPCM WAV file
// for the phone, and how it ended. SoX writes into a staged file that becomes
// the target only once SoX has succeeded and the file holds what the input
// holds; the input is never the target.
class SoxConversion : public QObject {
    Q_OBJECT

public:
    using Outcome = ConversionResult::Outcome;

    struct Request {
        // Where an executable sox is looked for before the search path.
        QString startDirectory;
        QString input;
        QString output;
        int rate = 16000;
    };

    explicit SoxConversion(Request request, QObject *parent = nullptr);
    ~SoxConversion() override;

    // Whether SoX would write over the file it reads: the same text, or two
    // names of one file. Each path is resolved once, for this and the run.
    bool outputIsInput();
    // Starts SoX; every run ends in exactly one finished(), always from the
    // event loop, never before start() returns.
    void start();
    // Asks SoX to stop; a stopped run leaves the target as it was.
    void stop();

    static bool succeeded(Outcome outcome)
    {
        return outcome == Outcome::Converted || outcome == Outcome::ConvertedWithWarnings;
    }

signals:
    // The command as it runs, and the file its result becomes once it checks out.
    void started(const QString &commandLine, const QString &target);
    // What SoX printed, a piece at a time.
    void outputLines(const SoxOutputReader::Lines &lines);
    void progress(int percent, const QString &line);
    // SoX's process has begun, and has ended: the times around them are ours.
    void soxStarted();
    void soxEnded();
    void finished(const ConversionResult &result);

private:
    void resolvePaths();
    // False when the input is refused and the run has finished.
    bool readInput();
    void processError(QProcess::ProcessError error);
    void processFinished(int exitCode, QProcess::ExitStatus status);
    // Reads SoX's file back; false, with the result's check, when it is not
    // what was asked for.
    bool checkOutput();
    void noteWarnings();
    void replaceTarget();
    void replaceEnded(bool replaced);
    void finish(Outcome outcome);

    Request m_request;
    ConversionResult m_result;
    std::optional<Platform::Sameness> m_sameness;
    QString m_resolvedOutput;
    // The input as it was checked, which SoX reads by this handle: a file
    // put in its place meanwhile is never read.
    Platform::Handle m_input;
    QProcess m_process;
    SoxOutputReader m_reader;
    std::unique_ptr<StagedTarget> m_target;
    // Set once the replace has begun; released as it has ended, after which
    // nothing on its thread touches this object.
    bool m_replacing = false;
    QSemaphore m_replaceDone;
    bool m_targetExisted = false;
    // What the input holds, as far as its header tells: samples per channel
    // and channels, 0 when it does not tell.
    quint64 m_inputFrames = 0;
    quint16 m_inputChannels = 0;
    bool m_ignoreInputLength = false;
    // The type SoX is told the input has, which it would take from the name.
    QString m_inputType;
    // The name SoX reads the input by.
    QString m_soxInput;
    bool m_stopRequested = false;
    bool m_finished = false;
};
