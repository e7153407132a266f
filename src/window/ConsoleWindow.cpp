// SPDX-License-Identifier: GPL-3.0-or-later
#include "ConsoleWindow.h"

#include "OutcomeLine.h"
#include "conversion/Ending.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

namespace {

// A run that ends within this time shows the console only with its outcome.
constexpr int ShowDelayMs = 400;
// A flood of lines is shown at most this often, so that laying it out
// leaves the window time to answer.
constexpr int ShowLinesEveryMs = 100;
// Long enough to be seen, and heard, before a plain success goes.
constexpr int SuccessShownMs = 2000;

// The desktop's fixed font. Some themes (qt6ct left unset) give a
// proportional one there, which would ruin SoX's columns.
QFont fixedFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (!QFontInfo(font).fixedPitch()) {
        font.setFamily(QString());
        font.setStyleHint(QFont::Monospace);
        font.setFixedPitch(true);
    }
    return font;
}

} // namespace

ConsoleWindow::ConsoleWindow(QWidget *mainWindow)
    : QWidget(nullptr, Qt::Window)
    , m_mainWindow(mainWindow)
    , m_text(new QPlainTextEdit(this))
    , m_progressLine(new QLabel(this))
    , m_progress(new QProgressBar(this))
    , m_outcome(new OutcomeLine(this))
    , m_button(new QPushButton(tr("Stop"), this))
{
    setAttribute(Qt::WA_DeleteOnClose);
    // Not a child of the main window, which is disabled while SoX runs.
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowTitle(tr("SoX"));
    resize(720, 400);

    const QFont fixed = fixedFont();
    m_text->setReadOnly(true);
    // Undo would keep every line ever shown.
    m_text->setUndoRedoEnabled(false);
    m_text->setFont(fixed);
    m_text->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_text->setAccessibleName(tr("SoX messages"));
    m_progressLine->setFont(fixed);
    m_progressLine->setWordWrap(true);
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_progress->setAccessibleName(tr("Progress"));
    QFont bold = fixed;
    bold.setBold(true);
    m_outcome->setFont(bold);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_progress, 1);
    buttons->addWidget(m_button);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_text, 1);
    layout->addWidget(m_progressLine);
    layout->addWidget(m_outcome);
    layout->addLayout(buttons);
    setUpReading();

    m_showPause.setSingleShot(true);
    m_showPause.setInterval(ShowLinesEveryMs);
    connect(&m_showPause, &QTimer::timeout, this, [this] {
        if (m_linesWaiting)
            showLines();
    });

    connect(m_button, &QPushButton::clicked, this, [this] {
        if (m_conversion)
            m_conversion->stop();
        else
            close();
    });
}

void ConsoleWindow::setUpReading()
{
    // A caret, so that arrow keys and a screen reader's reading reach every
    // line, while nothing can be typed in.
    m_text->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    // Escape does what the button says: it stops SoX, and closes the console
    // once the run has ended, asking nothing either way.
    new QShortcut(QKeySequence::Cancel, this, m_button, &QPushButton::click);
}

QString ConsoleWindow::text() const
{
    return keptLines().join(QLatin1Char('\n'));
}

void ConsoleWindow::follow(SoxConversion &conversion)
{
    m_conversion = &conversion;
    connect(&conversion, &SoxConversion::started, this,
            [this](const QString &command, const QString &target) {
                appendLine(QStringLiteral("$ ") + command, true);
                appendLine(tr("Once it checks out, SoX's file becomes %1.").arg(target), true);
            });
    connect(&conversion, &SoxConversion::outputLine, this, &ConsoleWindow::appendLine);
    connect(&conversion, &SoxConversion::progress, this, [this](int percent, const QString &line) {
        m_progress->setValue(percent);
        m_progressLine->setText(line);
    });
    connect(&conversion, &SoxConversion::finished, this, &ConsoleWindow::conversionFinished);
    QTimer::singleShot(ShowDelayMs, this, [this] {
        if (!m_conversion)
            return;
        show();
        // The main window takes no keys meanwhile; here Escape stops SoX.
        activateWindow();
    });
}

void ConsoleWindow::conversionFinished(const ConversionResult &result)
{
    const SoxConversion::Outcome outcome = result.outcome;
    const QString summary = Ending::sentence(result);
    m_conversion = nullptr;
    appendLine(summary, true);
    // Closed while SoX ran, the console goes once SoX has stopped; whatever
    // else the run came to, even after such a close, is seen.
    if (outcome == SoxConversion::Outcome::Stopped && m_closeWhenStopped) {
        close();
        return;
    }
    // Shown once everyone else has heard of the end: the main window is live
    // again, its focus back, before the outcome is said.
    QTimer::singleShot(0, this, [this, outcome, summary] {
        if (outcome == SoxConversion::Outcome::Converted)
            noticeSuccess(summary);
        else
            keepInView(summary);
    });
}

void ConsoleWindow::noticeSuccess(const QString &summary)
{
    // The outcome is where the keyboard is. After a short run the main window
    // keeps it, and the outcome is announced from a console that shows
    // without taking it; after a long one the console has it, and the
    // outcome takes its focus, which a screen reader never misses.
    const bool holdsKeyboard = isActiveWindow();
    m_outcome->say(summary, !holdsKeyboard);
    if (holdsKeyboard) {
        m_outcome->setFocus();
    } else {
        // The next key in the main window goes on to where it was meant,
        // and the notice is no longer needed.
        if (m_mainWindow)
            (m_mainWindow->focusWidget() ? m_mainWindow->focusWidget() : m_mainWindow.data())
                ->installEventFilter(this);
        if (!isVisible()) {
            setAttribute(Qt::WA_ShowWithoutActivating);
            show();
        }
    }
    m_button->setText(tr("Close"));
    QTimer::singleShot(SuccessShownMs, this, &QWidget::close);
}

bool ConsoleWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress)
        close();
    return QWidget::eventFilter(watched, event);
}

void ConsoleWindow::keepInView(const QString &summary)
{
    m_outcome->say(summary, false);
    show();
    raise();
    activateWindow();
    // The focus lands on the outcome, which a screen reader then reads whole;
    // only then is the button renamed, no longer being what it reads.
    m_outcome->setFocus();
    m_button->setText(tr("Close"));
}

void ConsoleWindow::appendLine(const QString &line, bool stays)
{
    m_lines.append(line, stays);
    // Laying text out in a window nobody sees would only slow SoX's start.
    if (!isVisible())
        return;
    if (m_showPause.isActive())
        m_linesWaiting = true;
    else
        showLines();
}

QStringList ConsoleWindow::keptLines() const
{
    QStringList lines = m_lines.first();
    if (const quint64 leftOut = m_lines.leftOut())
        lines << tr("[%n line(s) of SoX's output left out]", nullptr,
                    int(qMin<quint64>(leftOut, INT_MAX)));
    lines << m_lines.staying();
    lines.append(QStringList(m_lines.last().cbegin(), m_lines.last().cend()));
    return lines;
}

void ConsoleWindow::showLines()
{
    m_linesWaiting = false;
    m_showPause.start();
    const quint64 appended = m_lines.appended();
    if (appended == m_shownAppended)
        return;
    if (m_lines.aged() == m_shownAged) {
        // Nothing went since the last time: the new lines are the last ones.
        const auto newLines = qsizetype(appended - m_shownAppended);
        const auto &last = m_lines.last();
        const qsizetype fromLast = qMin(newLines, qsizetype(last.size()));
        QStringList lines = m_lines.first().mid(m_lines.first().size() - (newLines - fromLast));
        lines.append(QStringList(last.cend() - fromLast, last.cend()));
        m_text->appendPlainText(lines.join(QLatin1Char('\n')));
    } else {
        // Lines went: all after the first lines is shown afresh. The first
        // lines stay where they are, and so does a view of them.
        const auto firstShown = int(qMin<quint64>(m_shownAppended, ConsoleLines::FirstLines));
        QTextCursor cursor(m_text->document());
        if (firstShown > 0) {
            const QTextBlock lastFirst = m_text->document()->findBlockByNumber(firstShown - 1);
            cursor.setPosition(lastFirst.position() + lastFirst.length() - 1);
        }
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        m_text->appendPlainText(keptLines().mid(firstShown).join(QLatin1Char('\n')));
    }
    m_shownAppended = appended;
    m_shownAged = m_lines.aged();
}

void ConsoleWindow::showEvent(QShowEvent *event)
{
    // Kept above the main window by the window manager, as a child would be.
    if (m_mainWindow && windowHandle())
        windowHandle()->setTransientParent(m_mainWindow->windowHandle());
    showLines();
    QWidget::showEvent(event);
}

void ConsoleWindow::closeEvent(QCloseEvent *event)
{
    if (m_conversion) {
        m_conversion->stop();
        // Closed on its own, the window goes once SoX has stopped, since SoX
        // writes to it; closed with the main window, the program is ending
        // and must not wait.
        const bool programEnding = !m_mainWindow || !m_mainWindow->isVisible();
        if (!programEnding) {
            m_closeWhenStopped = true;
            event->ignore();
            return;
        }
    }
    // The keyboard goes back to the main window, also where no window
    // manager hands it on.
    if (isActiveWindow() && m_mainWindow && m_mainWindow->isVisible())
        m_mainWindow->activateWindow();
    QWidget::closeEvent(event);
}
