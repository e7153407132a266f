// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ConsoleLines.h"
#include "conversion/SoxConversion.h"

#include <QDialog>
#include <QPointer>
#include <QTimer>

class OutcomeLine;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

// The console SoX writes to: the command, everything SoX prints as it comes,
// a progress bar and a last line that says how the run ended. It shows what
// it is told of a run and nothing else; one console serves run after run.
class ConsoleWindow : public QDialog {
    Q_OBJECT

public:
    // A window of its own, kept above the main window; closed, it is only
    // hidden, and its staying open does not keep the program running.
    explicit ConsoleWindow(QWidget *mainWindow);

    // A run has begun: whatever the console showed goes. It shows itself if
    // the run lasts, the keyboard on the run's progress.
    void begin(const QString &commandLine, const QString &target);
    // A warning stays in view however much SoX prints, of the first thousand
    // warnings.
    void addLine(const QString &line, bool warning);
    void setProgress(int percent, const QString &line);
    // The run has ended, and the sentence says how. A plain success shows for
    // a moment and goes by itself, the keyboard staying where it is (on the
    // sentence if the console had it); a failure, a warning or a stop stays,
    // the focus on the sentence.
    void end(SoxConversion::Outcome outcome, const QString &sentence);
    // The user has moved on: a plain success's notice goes; whatever stays,
    // a run or what it came to, stays.
    void dismiss();
    // The run has gone with the program: the console goes at once and shows
    // nothing more of it.
    void abandon();

    // What SoX printed, as much of it as is kept.
    QString text() const;

signals:
    // By its button, Escape or closing the window while the run lasts; the
    // run then ends as any run does.
    void stopRequested();

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void reject() override;
    void showEvent(QShowEvent *event) override;

private:
    // Brings the text shown up to date with the lines kept.
    void showLines();
    void showProgress();
    void noticeSuccess(const QString &sentence);
    void keepInView(const QString &sentence);
    void stopTimers();

    QPointer<QWidget> m_mainWindow;
    QPlainTextEdit *m_text;
    QLabel *m_progressLine;
    QProgressBar *m_progress;
    OutcomeLine *m_outcome;
    QPushButton *m_button;
    ConsoleLines m_lines;
    // Whether the first line is the command, wrapped at its spaces.
    bool m_commandShown = false;
    // Where the text shown has got to in m_lines.
    quint64 m_shownAppended = 0;
    quint64 m_shownAged = 0;
    QTimer m_showDelay;
    // Lines that come while it runs wait for it to end.
    QTimer m_showPause;
    bool m_linesWaiting = false;
    // The latest progress, painted at most a few times a second.
    QTimer m_progressPause;
    int m_percent = 0;
    QString m_progressText;
    QTimer m_successShown;
    bool m_running = false;
    bool m_closeWhenStopped = false;
};
