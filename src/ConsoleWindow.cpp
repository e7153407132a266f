#include "ConsoleWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// A run that ends within this time never shows the console.
constexpr int ShowDelayMs = 400;

bool isUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}

} // namespace

ConsoleWindow::ConsoleWindow(QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_text(new QPlainTextEdit(this))
    , m_progressLine(new QLabel(this))
    , m_progress(new QProgressBar(this))
    , m_button(new QPushButton(tr("Stop"), this))
{
    setAttribute(Qt::WA_DeleteOnClose);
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

void ConsoleWindow::run(SoxConversion &conversion)
{
    m_conversion = &conversion;
    connect(&conversion, &SoxConversion::started, this,
            [this](const QString &command) { appendLine(QStringLiteral("$ ") + command); });
    connect(&conversion, &SoxConversion::outputLine, this, &ConsoleWindow::appendLine);
    connect(&conversion, &SoxConversion::progress, this, [this](int percent, const QString &line) {
        m_progress->setValue(percent);
        m_progressLine->setText(line);
    });
    connect(&conversion, &SoxConversion::finished, this, &ConsoleWindow::conversionFinished);

    QEventLoop loop;
    connect(&conversion, &SoxConversion::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(ShowDelayMs, this, [this] {
        if (m_conversion)
            show();
    });

    QPointer<ConsoleWindow> alive(this);
    qApp->installEventFilter(this);
    QApplication::setOverrideCursor(Qt::BusyCursor);
    conversion.start();
    if (!conversion.isFinished())
        loop.exec();
    QApplication::restoreOverrideCursor();
    if (alive) {
        qApp->removeEventFilter(this);
        m_conversion = nullptr;
    }
}

void ConsoleWindow::conversionFinished(SoxConversion::Outcome outcome, const QString &summary)
{
    m_conversion = nullptr;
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
        const bool programEnding = parentWidget() && !parentWidget()->isVisible();
        if (!programEnding) {
            m_closeWhenStopped = true;
            event->ignore();
            return;
        }
    }
    QWidget::closeEvent(event);
}

bool ConsoleWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (m_conversion && isUserInput(event->type())) {
        const auto *widget = qobject_cast<QWidget *>(watched);
        if (widget && widget->window() != this)
            return true;
    }
    return QWidget::eventFilter(watched, event);
}
