// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QElapsedTimer>
#include <QTimer>

class QLabel;
class QProgressBar;
class QWidget;

// A run's progress in the console: a bar, and SoX's own progress line. SoX
// gives a dozen values a second; only the latest is painted, at most twice a
// second, and only while the console shows.
class ConsoleProgress {
public:
    // The line and the bar are the console's, which lays them out.
    explicit ConsoleProgress(QWidget *console);

    QLabel *line() const { return m_line; }
    // What the console lays out for the line, the line inside it.
    QWidget *lineArea() const;
    QProgressBar *bar() const { return m_bar; }

    // A run has begun: the bar is back at nothing and in view, and a screen
    // reader calls it by the name.
    void startRun(const QString &name);
    void set(int percent, const QString &line);
    // Paints the latest progress now, not waiting for its turn.
    void paint();
    // A value waiting for its turn then waits for SoX's next, or for paint().
    void cancelTimedPaint();

private:
    class LineArea;

    LineArea *m_lineArea;
    QLabel *m_line;
    QProgressBar *m_bar;
    QTimer m_pause;
    QElapsedTimer m_painted;
    int m_percent = 0;
    QString m_text;
};
