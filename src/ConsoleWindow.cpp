// SPDX-License-Identifier: GPL-3.0-or-later
#include "ConsoleWindow.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

namespace {

// A run that ends within this time never shows the console.
constexpr int ShowDelayMs = 400;

} // namespace

ConsoleWindow::ConsoleWindow(QWidget *mainWindow)
    : QWidget(nullptr, Qt::Window)
    , m_mainWindow(mainWindow)
    , m_text(new QPlainTextEdit(this))
    , m_progressLine(new QLabel(this))
    , m_progress(new QProgressBar(this))
    , m_button(new QPushButton(tr("Stop"), this))
{
    setAttribute(Qt::WA_DeleteOnClose);
    // Not a child of the main window, which is disabled while SoX runs.
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowTitle(tr("SoX"));
    resize(720, 400);

    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    m_text->setReadOnly(true);
    m_text->setFont(fixed);
    m_text->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_text->setAccessibleName(tr("SoX messages"));
    m_progressLine->setFont(fixed);
    m_progressLine->setWordWrap(true);
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_progress->setAccessibleName(tr("Progress"));

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_progress, 1);
    buttons->addWidget(m_button);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_text, 1);
    layout->addWidget(m_progressLine);
    layout->addLayout(buttons);

    connect(m_button, &QPushButton::clicked, this, [this] {
        if (m_conversion)
            m_conversion->stop();
        else
            close();
    });
}

QString ConsoleWindow::text() const
{
    QStringList lines = m_hiddenLines;
    if (const QString shown = m_text->toPlainText(); !shown.isEmpty())
        lines.prepend(shown);
    return lines.join(QLatin1Char('\n'));
}

void ConsoleWindow::follow(SoxConversion &conversion)
{
    m_conversion = &conversion;
    connect(&conversion, &SoxConversion::started, this,
            [this](const QString &command, const QString &target) {
                appendLine(QStringLiteral("$ ") + command);
                appendLine(tr("Once it checks out, SoX's file becomes %1.").arg(target));
            });
    connect(&conversion, &SoxConversion::outputLine, this, &ConsoleWindow::appendLine);
    connect(&conversion, &SoxConversion::progress, this, [this](int percent, const QString &line) {
        m_progress->setValue(percent);
        m_progressLine->setText(line);
    });
    connect(&conversion, &SoxConversion::finished, this, &ConsoleWindow::conversionFinished);
    QTimer::singleShot(ShowDelayMs, this, [this] {
        if (m_conversion)
            show();
    });
}

void ConsoleWindow::conversionFinished(SoxConversion::Outcome outcome, const QString &summary)
{
    m_conversion = nullptr;
    // A warning about the sound stays in view, however short the run.
    if (outcome == SoxConversion::Outcome::Converted || m_closeWhenStopped) {
        close();
        return;
    }
    appendLine(summary);
    // The outcome also stands beneath the messages, where it cannot scroll away.
    QFont bold = m_progressLine->font();
    bold.setBold(true);
    m_progressLine->setFont(bold);
    m_progressLine->setText(summary);
    m_button->setText(tr("Close"));
    show();
    raise();
    activateWindow();
}

void ConsoleWindow::appendLine(const QString &line)
{
    // Laying text out in a window nobody sees would only slow SoX's start.
    if (isVisible())
        m_text->appendPlainText(line);
    else
        m_hiddenLines << line;
}

void ConsoleWindow::showEvent(QShowEvent *event)
{
    // Kept above the main window by the window manager, as a child would be.
    if (m_mainWindow && windowHandle())
        windowHandle()->setTransientParent(m_mainWindow->windowHandle());
    if (!m_hiddenLines.isEmpty()) {
        m_text->appendPlainText(m_hiddenLines.join(QLatin1Char('\n')));
        m_hiddenLines.clear();
    }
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
    QWidget::closeEvent(event);
}
