// SPDX-License-Identifier: GPL-3.0-or-later
#include "ConsoleText.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {

// A flood of lines is shown at most this often, so that laying it out
// leaves the window time to answer.
constexpr int ShowLinesEveryMs = 100;

} // namespace

ConsoleText::ConsoleText(QWidget *console)
    : QPlainTextEdit(console)
{
    setReadOnly(true);
    // A caret, so that arrow keys and a screen reader's reading reach every
    // line, while nothing can be typed in.
    setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    // Undo would keep every line ever shown.
    setUndoRedoEnabled(false);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_showPause.setSingleShot(true);
    m_showPause.setInterval(ShowLinesEveryMs);
    connect(&m_showPause, &QTimer::timeout, this, [this] {
        if (m_linesWaiting)
            showLines();
    });
}

void ConsoleText::startRun(const QString &commandLine, const QString &note)
{
    m_lines = {};
    clear();
    m_shownAppended = 0;
    m_shownAged = 0;
    if (!commandLine.isEmpty()) {
        m_lines.append(QStringLiteral("$ ") + commandLine, true);
        m_lines.append(note, true);
    }
}

void ConsoleText::addLines(const SoxOutputReader::Lines &lines)
{
    m_lines.append(lines);
    // Laying text out in a window nobody sees would only slow SoX's start.
    if (!window()->isVisible())
        return;
    if (m_showPause.isActive())
        m_linesWaiting = true;
    else
        showLines();
}

void ConsoleText::cancelTimedShow()
{
    m_showPause.stop();
    m_linesWaiting = false;
}

void ConsoleText::showLines()
{
    m_linesWaiting = false;
    m_showPause.start();
    const quint64 appended = m_lines.appended();
    if (appended == m_shownAppended)
        return;
    // Lines that fill the view even unwrapped bring the scroll bar: it comes
    // first, so that they are laid out once, for the width left beside it.
    QScrollBar *bar = verticalScrollBar();
    const bool barFirst = verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded && !bar->isVisible()
                          && isVisible() && barComes(appended);
    if (barFirst)
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    if (m_lines.aged() == m_shownAged) {
        // Nothing went since the last time: the new lines are the last ones.
        const auto newLines = qsizetype(appended - m_shownAppended);
        const qsizetype fromLast = qMin(newLines, m_lines.lastSize());
        QStringList lines = m_lines.first().mid(m_lines.first().size() - (newLines - fromLast));
        lines.append(m_lines.last(fromLast));
        appendPlainText(lines.join(QLatin1Char('\n')));
    } else {
        // Lines went: all after the first lines is shown afresh. The first
        // lines stay where they are, and so does a view of them.
        const auto firstShown = int(qMin<quint64>(m_shownAppended, ConsoleLines::FirstLines));
        QTextCursor cursor(document());
        if (firstShown > 0) {
            const QTextBlock lastFirst = document()->findBlockByNumber(firstShown - 1);
            cursor.setPosition(lastFirst.position() + lastFirst.length() - 1);
        }
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        appendPlainText(m_lines.kept().mid(firstShown).join(QLatin1Char('\n')));
    }
    m_shownAppended = appended;
    m_shownAged = m_lines.aged();
    if (barFirst)
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

bool ConsoleText::barComes(quint64 appended) const
{
    // Each line takes at least one line's height; what wraps only adds.
    const quint64 shown = m_lines.aged() == m_shownAged
                              ? quint64(document()->isEmpty() ? 0 : document()->blockCount())
                                    + (appended - m_shownAppended)
                              : quint64(m_lines.first().size() + m_lines.staying().size()
                                        + m_lines.lastSize() + (m_lines.leftOut() > 0 ? 1 : 0));
    const qreal height = viewport()->height() - 2 * document()->documentMargin();
    return qreal(shown) * fontMetrics().height() > height;
}

void ConsoleText::resizeEvent(QResizeEvent *event)
{
    // A view that follows the last line keeps it whole as the window's other
    // lines come and go.
    QScrollBar *bar = verticalScrollBar();
    const bool atEnd = bar->value() == bar->maximum();
    QPlainTextEdit::resizeEvent(event);
    if (atEnd)
        bar->setValue(bar->maximum());
}
