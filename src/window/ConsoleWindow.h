// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ConsoleProgress.h"
#include "conversion/SoxConversion.h"

#include <QDialog>
#include <QPointer>
#include <QTimer>

class ConsoleText;
class OutcomeLine;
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
    void showRun(const QString &commandLine, const QString &target);
    // A warning stays in view however much SoX prints, of the first thousand
    // warnings.
    void addLines(const SoxOutputReader::Lines &lines);
    void setProgress(int percent, const QString &line);
    // The run has ended, and the sentence says how. A plain success shows for
    // a moment and goes by itself, the keyboard staying where it is (on the
    // sentence if the console had it); a failure, a warning or a stop stays,
    // the focus on the sentence.
    void showEnding(SoxConversion::Outcome outcome, const QString &sentence);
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
    void noticeSuccess(const QString &sentence);
    void showWithoutActivating();
    void keepInView(const QString &sentence);
    void stopTimers();

    QPointer<QWidget> m_mainWindow;
    ConsoleText *m_text;
    ConsoleProgress m_progress;
    OutcomeLine *m_outcome;
    QPushButton *m_button;
    QTimer m_showDelay;
    QTimer m_successShown;
    bool m_running = false;
    bool m_closeWhenStopped = false;
};
