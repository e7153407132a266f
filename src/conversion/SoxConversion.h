// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "SoxOutputReader.h"
#include "StagedTarget.h"

#include <QObject>
#include <QProcess>
#include <QString>
#include <QThread>

#include <memory>

// One run of SoX that turns a sound file into a one-channel IMA ADPCM WAV file
// for the phone, and how it ended. SoX writes into a staged file that becomes
// the target only once SoX has succeeded and the file holds what the input
// holds; the input is never the target.
class SoxConversion : public QObject {
    Q_OBJECT

public:
    enum class Outcome {
        Converted,
        // Converted, with a warning from SoX about the sound.
        ConvertedWithWarnings,
        NoOutputChosen,
        OutputIsInput,
        // An input that is no regular file, or has more chunks before its
        // sound than any WAV file.
        InputRefused,
        SoxNotFound,
        // A target that cannot be written: no regular file, write-protected, on a
        // read-only drive, or a name its drive cannot hold.
        TargetRefused,
        OutputNotCreated,
        FailedToStart,
        Crashed,
        // By stop().
        Stopped,
        // By a signal from elsewhere.
        Aborted,
        Failed,
        NoSound,
        BadOutput,
        NotReplaced,
    };
    Q_ENUM(Outcome)

    struct Request {
        // Where an executable sox is looked for before the search path.
        QString startDirectory;
        QString input;
        QString output;
        int rate = 16000;
    };

    explicit SoxConversion(Request request, QObject *parent = nullptr);
    ~SoxConversion() override;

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
    // A warning is one of SoX's warnings or failures.
    void outputLine(const QString &line, bool warning);
    void progress(int percent, const QString &line);
    // SoX's process has begun, and has ended: the times around them are ours.
    void soxStarted();
    void soxEnded();
    void finished(SoxConversion::Outcome outcome, const QString &summary);

private:
    // False when the input is refused and the run has finished.
    bool readInput();
    void processFinished(int exitCode, QProcess::ExitStatus status);
    void processError(QProcess::ProcessError error);
    void replaceTarget();
    void finish(Outcome outcome, const QString &summary);
    // What a success made, in a line.
    QString made() const;
    // What became of the target: a failed run names what it left alone.
    QString untouched() const;
    QString checkOutput(quint64 *frames) const;
    QString warnings() const;

    Request m_request;
    // The input as it was checked, which SoX reads by this handle: a file
    // put in its place meanwhile is never read.
    Platform::Handle m_input;
    QProcess m_process;
    SoxOutputReader m_reader;
    std::unique_ptr<StagedTarget> m_target;
    std::unique_ptr<QThread> m_replacing;
    bool m_replaced = false;
    // The output's length worked out from what the input holds; 0 when the
    // input's header does not tell it.
    quint64 m_expectedFrames = 0;
    quint64 m_writtenFrames = 0;
    bool m_inputCutShort = false;
    bool m_ignoreInputLength = false;
    bool m_stopRequested = false;
    bool m_finished = false;
};
