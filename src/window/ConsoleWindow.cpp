// SPDX-License-Identifier: GPL-3.0-or-later
#include "ConsoleWindow.h"

#include "OutcomeLine.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QVBoxLayout>
#include <QWindow>

namespace {

// A run that ends within this time shows the console only with its outcome.
constexpr int ShowDelayMs = 400;
// A flood of lines is shown at most this often, so that laying it out
// leaves the window time to answer.
constexpr int ShowLinesEveryMs = 100;
// Often enough to be seen moving; each value shown costs about a millisecond
// of layout and painting, and SoX gives a dozen values a second.
constexpr int ShowProgressEveryMs = 500;
// Long enough to be seen, and heard, before a plain success goes.
constexpr int SuccessShownMs = 2000;

// Invisible, and no line breaks beside it.
constexpr QChar WordJoiner(0x2060);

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

// The command as it is shown: a line breaks after hyphens and slashes too
// ("--no-" / "glob"), so a word joiner holds each argument together, and the
// command wraps at its spaces, an argument longer than a line anywhere.
QString wrappedAtSpaces(const QString &line)
{
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, line);
    QString shown;
    qsizetype from = 0;
    for (qsizetype at = breaks.toNextBoundary(); at > 0 && at < line.size();
         at = breaks.toNextBoundary()) {
        if (line.at(at - 1).isSpace())
            continue;
        shown.append(QStringView(line).sliced(from, at - from)).append(WordJoiner);
        from = at;
    }
    return shown.append(QStringView(line).sliced(from));
}

// SoX's lines, which copy as they are, without the joiners of the command.
class ConsoleText : public QPlainTextEdit {
public:
    using QPlainTextEdit::QPlainTextEdit;

protected:
    // A view that follows the last line keeps it whole as the window's other
    // lines come and go.
    void resizeEvent(QResizeEvent *event) override
    {
        QScrollBar *bar = verticalScrollBar();
        const bool atEnd = bar->value() == bar->maximum();
        QPlainTextEdit::resizeEvent(event);
        if (atEnd)
            bar->setValue(bar->maximum());
    }

    QMimeData *createMimeDataFromSelection() const override
    {
        auto *data = new QMimeData;
        data->setText(textCursor().selection().toPlainText().remove(WordJoiner));
        return data;
    }
};

} // namespace

ConsoleWindow::ConsoleWindow(QWidget *mainWindow)
    : QDialog(nullptr)
    , m_mainWindow(mainWindow)
    , m_text(new ConsoleText(this))
    , m_progressLine(new QLabel(this))
    , m_progress(new QProgressBar(this))
    , m_outcome(new OutcomeLine(this))
    , m_button(new QPushButton(tr("Stop"), this))
{
    // Not a child of the main window, which is disabled while SoX runs.
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowTitle(tr("SoX"));
    resize(720, 400);

    const QFont fixed = fixedFont();
    m_text->setReadOnly(true);
    // A caret, so that arrow keys and a screen reader's reading reach every
    // line, while nothing can be typed in.
    m_text->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    // Undo would keep every line ever shown.
    m_text->setUndoRedoEnabled(false);
    m_text->setFont(fixed);
    m_text->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_text->setAccessibleName(tr("SoX messages"));
    m_progressLine->setFont(fixed);
    m_progressLine->setWordWrap(true);
    m_progress->setRange(0, 100);
    // The run's progress is where the keyboard lands while SoX runs.
    m_progress->setFocusPolicy(Qt::TabFocus);
    // A dialog's button would be its default, pressed by Return wherever the
    // focus is: a Return meant for the messages would stop SoX.
    m_button->setAutoDefault(false);
    QFont bold = fixed;
    bold.setBold(true);
    m_outcome->setFont(bold);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_progress, 1);
    // Once the bar has gone, the button keeps its size and place.
    buttons->addStretch();
    buttons->addWidget(m_button);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_text, 1);
    layout->addWidget(m_progressLine);
    layout->addWidget(m_outcome);
    layout->addLayout(buttons);

    m_showDelay.setSingleShot(true);
    m_showDelay.setInterval(ShowDelayMs);
    connect(&m_showDelay, &QTimer::timeout, this, [this] {
        // What a screen reader says first is the run and how far it has got.
        m_progress->setFocus();
        show();
        // The main window takes no keys meanwhile; here Escape stops SoX.
        activateWindow();
    });
    m_showPause.setSingleShot(true);
    m_showPause.setInterval(ShowLinesEveryMs);
    connect(&m_showPause, &QTimer::timeout, this, [this] {
        if (m_linesWaiting)
            showLines();
    });
    m_progressPause.setSingleShot(true);
    m_progressPause.setInterval(ShowProgressEveryMs);
    connect(&m_progressPause, &QTimer::timeout, this, &ConsoleWindow::showProgress);
    m_successShown.setSingleShot(true);
    m_successShown.setInterval(SuccessShownMs);
    connect(&m_successShown, &QTimer::timeout, this, &QWidget::close);

    connect(m_button, &QPushButton::clicked, this, [this] {
        if (m_running)
            emit stopRequested();
        else
            close();
    });
}

void ConsoleWindow::begin(const QString &commandLine, const QString &target)
{
    // Still open on the run before, it shows this one from the start.
    stopTimers();
    m_running = true;
    m_closeWhenStopped = false;
    m_lines = {};
    m_text->clear();
    m_shownAppended = 0;
    m_shownAged = 0;
    m_outcome->hide();
    m_percent = 0;
    m_progressText.clear();
    m_progress->setValue(0);
    m_progress->show();
    m_progressLine->clear();
    m_progressLine->hide();
    m_button->setText(tr("Stop"));
    // Said first as the console shows, before the percentage.
    m_progress->setAccessibleName(tr("Converting %1").arg(QFileInfo(target).fileName()));
    if (!commandLine.isEmpty()) {
        m_lines.append(QStringLiteral("$ ") + commandLine, true);
        m_lines.append(tr("Once it checks out, SoX's file becomes %1.").arg(target), true);
    }
    m_commandShown = !commandLine.isEmpty();
    m_showDelay.start();
}

void ConsoleWindow::addLine(const QString &line, bool warning)
{
    m_lines.append(line, warning);
    // Laying text out in a window nobody sees would only slow SoX's start.
    if (!isVisible())
        return;
    if (m_showPause.isActive())
        m_linesWaiting = true;
    else
        showLines();
}

void ConsoleWindow::setProgress(int percent, const QString &line)
{
    m_percent = percent;
    m_progressText = line;
    if (isVisible() && !m_progressPause.isActive())
        m_progressPause.start();
}

void ConsoleWindow::showProgress()
{
    if (m_progressLine->text() != m_progressText) {
        m_progressLine->setText(m_progressText);
        m_progressLine->setVisible(!m_progressText.isEmpty());
    }
    // The bar repaints at once on every new value; it is painted with the
    // window's next paint instead.
    m_progress->setUpdatesEnabled(false);
    m_progress->setValue(m_percent);
    m_progress->setUpdatesEnabled(true);
}

void ConsoleWindow::end(SoxConversion::Outcome outcome, const QString &sentence)
{
    m_running = false;
    m_showDelay.stop();
    m_progressPause.stop();
    showProgress();
    // Closed while SoX ran, the console goes once SoX has stopped; whatever
    // else the run came to, even after such a close, is seen.
    if (outcome == SoxConversion::Outcome::Stopped && m_closeWhenStopped) {
        close();
        return;
    }
    if (outcome == SoxConversion::Outcome::Converted)
        noticeSuccess(sentence);
    else
        keepInView(sentence);
    // Gone only now, so that the focus went from it straight to the outcome.
    m_progress->hide();
}

void ConsoleWindow::noticeSuccess(const QString &sentence)
{
    // The outcome is where the keyboard is. After a short run the main window
    // keeps it, and the outcome is announced from a console that shows
    // without taking it; after a long one the console has it, and the
    // outcome takes its focus, which a screen reader never misses.
    if (isActiveWindow()) {
        m_outcome->showForFocus(sentence);
        m_outcome->setFocus();
    } else {
        m_outcome->announce(sentence);
        if (!isVisible()) {
            setAttribute(Qt::WA_ShowWithoutActivating);
            show();
            // A later run's console takes the keyboard as it shows.
            setAttribute(Qt::WA_ShowWithoutActivating, false);
        }
    }
    m_button->setText(tr("Close"));
    m_successShown.start();
}

void ConsoleWindow::keepInView(const QString &sentence)
{
    m_outcome->showForFocus(sentence);
    show();
    raise();
    activateWindow();
    // The focus lands on the outcome, which a screen reader then reads whole;
    // only then is the button renamed, no longer being what it reads.
    m_outcome->setFocus();
    m_button->setText(tr("Close"));
}

void ConsoleWindow::dismiss()
{
    if (m_successShown.isActive())
        close();
}

void ConsoleWindow::abandon()
{
    stopTimers();
    m_running = false;
    hide();
}

void ConsoleWindow::stopTimers()
{
    m_showDelay.stop();
    m_showPause.stop();
    m_linesWaiting = false;
    m_progressPause.stop();
    m_successShown.stop();
}

QString ConsoleWindow::text() const
{
    return m_lines.kept().join(QLatin1Char('\n'));
}

void ConsoleWindow::showLines()
{
    m_linesWaiting = false;
    m_showPause.start();
    const quint64 appended = m_lines.appended();
    if (appended == m_shownAppended)
        return;
    // The lines to show, from the first of them on, as they are shown.
    const auto shownAsFrom = [this](QStringList lines, quint64 first) {
        if (first == 0 && m_commandShown && !lines.isEmpty())
            lines.first() = wrappedAtSpaces(lines.first());
        return lines.join(QLatin1Char('\n'));
    };
    if (m_lines.aged() == m_shownAged) {
        // Nothing went since the last time: the new lines are the last ones.
        const auto newLines = qsizetype(appended - m_shownAppended);
        const auto &last = m_lines.last();
        const qsizetype fromLast = qMin(newLines, qsizetype(last.size()));
        QStringList lines = m_lines.first().mid(m_lines.first().size() - (newLines - fromLast));
        lines.append(QStringList(last.cend() - fromLast, last.cend()));
        m_text->appendPlainText(shownAsFrom(lines, m_shownAppended));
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
        m_text->appendPlainText(shownAsFrom(m_lines.kept().mid(firstShown), firstShown));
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
    showProgress();
    QDialog::showEvent(event);
}

void ConsoleWindow::keyPressEvent(QKeyEvent *event)
{
    // Return and Enter press the focused button, as they do on the desktop.
    const int key = event->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && focusWidget() == m_button) {
        m_button->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void ConsoleWindow::reject()
{
    // Escape does what the button says: it stops SoX, and closes the console
    // once the run has ended, asking nothing either way.
    m_button->click();
}

void ConsoleWindow::closeEvent(QCloseEvent *event)
{
    if (m_running) {
        // SoX writes to the console: it goes once SoX has stopped.
        m_closeWhenStopped = true;
        emit stopRequested();
        event->ignore();
        return;
    }
    m_successShown.stop();
    // The keyboard goes back to the main window, also where no window
    // manager hands it on.
    if (isActiveWindow() && m_mainWindow)
        m_mainWindow->activateWindow();
    // A dialog's own close would reject it, which here is the button's click.
    QWidget::closeEvent(event);
}
