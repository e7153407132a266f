#pragma once

#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>

// One run of SoX that turns a sound file into a one-channel IMA ADPCM WAV file.
// SoX writes into a new file beside the target, which takes the target's name
// only once SoX has succeeded and the file checks out, so neither the target
// nor the input is ever damaged.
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

    static QString findSox(const QString &startDirectory);
    // The program's environment without what would change SoX's options.
    static QProcessEnvironment environment();
    static QStringList arguments(const QString &input, const QString &output, int rate);
    // A command line that, pasted into a POSIX shell, does what the run does.
    static QString shellCommand(const QString &program, const QStringList &arguments);

signals:
    void started(const QString &commandLine);
    void outputLine(const QString &line);
    void progress(int percent, const QString &line);
    void finished(SoxConversion::Outcome outcome, const QString &summary);

private:
    void readOutput(bool flush);
    void noteHeaderLine(const QString &line);
    void processFinished(int exitCode, QProcess::ExitStatus status);
    void processError(QProcess::ProcessError error);
    void finish(Outcome outcome, const QString &summary);
    QString checkOutput() const;
    void removeStaging();

    Request m_request;
    QProcess m_process;
    QString m_staging;
    QByteArray m_pending;
    // The output's length as SoX announces it; a run SoX cut short writes less.
    quint64 m_expectedFrames = 0;
    bool m_inOutputHeader = false;
    bool m_stopRequested = false;
    bool m_finished = false;
};
