// SPDX-License-Identifier: GPL-3.0-or-later
#include "ConsoleWindow.h"

#include "ConsoleText.h"
#include "OutcomeLine.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindow>

namespace {

// A run that ends within this time shows the console only with its outcome.
constexpr int ShowDelayMs = 400;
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
    : QDialog(nullptr)
    , m_mainWindow(mainWindow)
    , m_text(new ConsoleText(this))
    , m_progress(this)
    , m_outcome(new OutcomeLine(this))
    , m_button(new QPushButton(tr("Stop"), this))
{
    // Not a child of the main window, which is disabled while SoX runs.
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowTitle(tr("SoX"));
    resize(720, 400);

    QFont fixed = fixedFont();
    // Shaping SoX's lines was most of the time taken to lay them out and
    // paint them; a script that needs it is shaped still.
    fixed.setStyleStrategy(QFont::PreferNoShaping);
    m_text->setFont(fixed);
    m_text->setAccessibleName(tr("SoX messages"));
    m_progress.line()->setFont(fixed);
    // A dialog's button would be its default, pressed by Return wherever the
    // focus is: a Return meant for the messages would stop SoX.
    m_button->setAutoDefault(false);
    QFont bold = fixed;
    bold.setBold(true);
    m_outcome->setFont(bold);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_progress.bar(), 1);
    // Once the bar has gone, the button keeps its size and place.
    buttons->addStretch();
    buttons->addWidget(m_button);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_text, 1);
    layout->addWidget(m_progress.lineArea());
    layout->addWidget(m_outcome);
    layout->addLayout(buttons);

    m_showDelay.setSingleShot(true);
    m_showDelay.setInterval(ShowDelayMs);
    connect(&m_showDelay, &QTimer::timeout, this, [this] {
        // What a screen reader says first is the run and how far it has got.
        m_progress.bar()->setFocus();
        show();
        // The main window takes no keys meanwhile; here Escape stops SoX.
        activateWindow();
    });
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

void ConsoleWindow::showRun(const QString &commandLine, const QString &target)
{
    // Still open on the run before, it shows this one from the start.
    stopTimers();
    m_running = true;
    m_closeWhenStopped = false;
    //: The console's line under SoX's command. %1 is the output file's path,
    //: which the file SoX writes is given once it is checked.
    m_text->startRun(commandLine, tr("Once it checks out, SoX's file becomes %1.").arg(target));
    m_outcome->hide();
    // Said first as the console shows, before the percentage.
    //: The progress bar's name, for a screen reader. %1 is the output file's
    //: name.
    m_progress.startRun(tr("Converting %1").arg(QFileInfo(target).fileName()));
    m_button->setText(tr("Stop"));
    m_showDelay.start();
}

void ConsoleWindow::addLines(const SoxOutputReader::Lines &lines)
{
    m_text->addLines(lines);
}

void ConsoleWindow::setProgress(int percent, const QString &line)
{
    m_progress.set(percent, line);
}

void ConsoleWindow::showEnding(SoxConversion::Outcome outcome, const QString &sentence)
{
    m_running = false;
    m_showDelay.stop();
    m_progress.cancelTimedPaint();
    m_progress.paint();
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
    m_progress.bar()->hide();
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
        if (!isVisible())
            showWithoutActivating();
    }
    m_button->setText(tr("Close"));
    m_successShown.start();
}

void ConsoleWindow::showWithoutActivating()
{
    // The attribute reaches a native window only as Qt makes it, and this
    // one is kept from run to run; the platform reads the property as the
    // window shows.
    setAttribute(Qt::WA_ShowWithoutActivating);
    if (QWindow *window = windowHandle())
        window->setProperty("_q_showWithoutActivating", true);
    show();
    // A later run's console takes the keyboard as it shows.
    setAttribute(Qt::WA_ShowWithoutActivating, false);
    windowHandle()->setProperty("_q_showWithoutActivating", false);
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
    m_text->cancelTimedShow();
    m_progress.cancelTimedPaint();
    m_successShown.stop();
}

QString ConsoleWindow::text() const
{
    return m_text->lines().kept().join(QLatin1Char('\n'));
}

void ConsoleWindow::showEvent(QShowEvent *event)
{
    // Kept above the main window by the window manager, as a child would be.
    if (m_mainWindow && windowHandle())
        windowHandle()->setTransientParent(m_mainWindow->windowHandle());
    m_text->showLines();
    m_progress.paint();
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
    // Hidden, it has nothing to wake the window for: what waits to be shown
    // shows as it shows again.
    stopTimers();
    // The keyboard goes back to the main window, also where no window
    // manager hands it on.
    if (isActiveWindow() && m_mainWindow)
        m_mainWindow->activateWindow();
    // Only hidden: a close taken would have Qt destroy the native window,
    // which the next run would make afresh, title, icon and all. (A dialog's
    // own close would reject it, which here is the button's click.)
    hide();
    event->ignore();
}
