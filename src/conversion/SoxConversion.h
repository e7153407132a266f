#pragma once

#include "SoxOutputReader.h"
#include "StagedTarget.h"

#include <QObject>
#include <QProcess>
#include <QString>

#include <memory>

// One run of SoX that turns a sound file into a one-channel IMA ADPCM WAV file
// for the phone, and how it ended. SoX writes into a staged file that becomes
// the target only once SoX has succeeded and the file checks out.
class SoxConversion : public QObject {
    Q_OBJECT

public:
    enum class Outcome {
        Converted,
        NoOutputChosen,
        SoxNotFound,
        OutputNotCreated,
        FailedToStart,
        Crashed,
        Stopped,
        Failed,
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

    // Starts SoX; every run ends in exactly one finished().
    void start();
    // Asks SoX to stop; a stopped run leaves the target as it was.
    void stop();
    bool isFinished() const { return m_finished; }

signals:
    void started(const QString &commandLine);
    void outputLine(const QString &line);
    void progress(int percent, const QString &line);
    void finished(SoxConversion::Outcome outcome, const QString &summary);

private:
    void processFinished(int exitCode, QProcess::ExitStatus status);
    void processError(QProcess::ProcessError error);
    void finish(Outcome outcome, const QString &summary);
    QString checkOutput() const;

    Request m_request;
    QProcess m_process;
    SoxOutputReader m_reader;
    std::unique_ptr<StagedTarget> m_target;
    bool m_stopRequested = false;
    bool m_finished = false;
};
