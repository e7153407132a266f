// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ConsoleLines.h"
#include "conversion/SoxConversion.h"

#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

class OutcomeLine;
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

    // Follows the conversion until it has ended; shows itself while the run
    // lasts, and always once it has ended. A plain success shows for a moment
    // over the main window, which keeps the keyboard, and closes by itself or
    // at the next key there; a failure, a warning or a stop stays, the focus
    // on how the run ended.
    void follow(SoxConversion &conversion);

    QString text() const;

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // A line that stays is never left out, however much SoX prints.
    void appendLine(const QString &line, bool stays);
    QStringList keptLines() const;
    // Brings the text shown up to date with the lines kept.
    void showLines();
    void conversionFinished(const ConversionResult &result);
    void setUpReading();
    void noticeSuccess(const QString &summary);
    void keepInView(const QString &summary);

    QPointer<QWidget> m_mainWindow;
    QPlainTextEdit *m_text;
    QLabel *m_progressLine;
    QProgressBar *m_progress;
    OutcomeLine *m_outcome;
    QPushButton *m_button;
    ConsoleLines m_lines;
    // Where the text shown has got to in m_lines.
    quint64 m_shownAppended = 0;
    quint64 m_shownAged = 0;
    // Lines that come while it runs wait for it to end.
    QTimer m_showPause;
    bool m_linesWaiting = false;
    QPointer<SoxConversion> m_conversion;
    bool m_closeWhenStopped = false;
};
