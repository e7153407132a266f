#pragma once

#include "conversion/SoxConversion.h"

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
    // A window of its own over the parent; it is deleted when closed.
    explicit ConsoleWindow(QWidget *parent);

    // Follows the conversion until it has ended, keeping the other windows
    // painted but deaf to input meanwhile; shows itself only when the run
    // lasts. Closes by itself after a success and stays open after a failure.
    void run(SoxConversion &conversion);

    QString text() const;

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void appendLine(const QString &line);
    void conversionFinished(SoxConversion::Outcome outcome, const QString &summary);

    QPlainTextEdit *m_text;
    QLabel *m_progressLine;
    QProgressBar *m_progress;
    QPushButton *m_button;
    QStringList m_hiddenLines;
    SoxConversion *m_conversion = nullptr;
    bool m_closeWhenStopped = false;
};
