// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ConsoleLines.h"
#include "conversion/SoxOutputReader.h"

#include <QPlainTextEdit>
#include <QTimer>

// SoX's messages in the console, the lines kept of a run: shown as they
// come, a flood of them in batches, as SoX printed them; a path longer than
// a line wraps anywhere, the rest at spaces.
class ConsoleText : public QPlainTextEdit {
public:
    explicit ConsoleText(QWidget *console);

    // A run has begun: the lines before go, and the command, if there is one,
    // and the note after it head the new ones. They show with the next line,
    // or as the console shows.
    void startRun(const QString &commandLine, const QString &note);
    // A warning must stay.
    void addLines(const SoxOutputReader::Lines &lines);
    // Brings the text shown up to date with the lines kept.
    void showLines();
    // Lines waiting for their turn then wait for the next line, or for the
    // console to show.
    void cancelTimedShow();

    const ConsoleLines &lines() const { return m_lines; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // Whether the lines shown once the lines appended so far are will need
    // the scroll bar, however they wrap.
    bool barComes(quint64 appended) const;

    ConsoleLines m_lines;
    // Where the text shown has got to in m_lines.
    quint64 m_shownAppended = 0;
    quint64 m_shownAged = 0;
    // Lines that come while it runs wait for it to end.
    QTimer m_showPause;
    bool m_linesWaiting = false;
};
