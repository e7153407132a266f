// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "conversion/SoxConversion.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

// The console SoX writes to: the command, everything SoX prints as it comes,
// a progress bar and a last line that says how the run ended.
class ConsoleWindow : public QWidget {
    Q_OBJECT

public:
    // A window of its own, kept above the main window; it is deleted when
    // closed, and its staying open does not keep the program running.
    explicit ConsoleWindow(QWidget *mainWindow);

    // Follows the conversion until it has ended; shows itself only when the
    // run lasts. Closes by itself after a plain success and stays open after
    // a failure or a warning.
    void follow(SoxConversion &conversion);

    QString text() const;

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void appendLine(const QString &line);
    void conversionFinished(SoxConversion::Outcome outcome, const QString &summary);

    QPointer<QWidget> m_mainWindow;
    QPlainTextEdit *m_text;
    QLabel *m_progressLine;
    QProgressBar *m_progress;
    QPushButton *m_button;
    QStringList m_hiddenLines;
    QPointer<SoxConversion> m_conversion;
    bool m_closeWhenStopped = false;
};
