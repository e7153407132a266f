// SPDX-License-Identifier: GPL-3.0-or-later
#include "ConsoleProgress.h"

#include <QLabel>
#include <QProgressBar>

namespace {

// Often enough to be seen moving; each value shown costs about a millisecond
// of layout and painting, and SoX gives a dozen values a second.
constexpr int PaintEveryMs = 500;

} // namespace

ConsoleProgress::ConsoleProgress(QWidget *console)
    : m_line(new QLabel(console))
    , m_bar(new QProgressBar(console))
{
    m_line->setWordWrap(true);
    m_bar->setRange(0, 100);
    // The run's progress is where the keyboard lands while SoX runs.
    m_bar->setFocusPolicy(Qt::TabFocus);
    m_pause.setSingleShot(true);
    m_pause.setInterval(PaintEveryMs);
    QObject::connect(&m_pause, &QTimer::timeout, m_bar, [this] { paint(); });
}

void ConsoleProgress::begin(const QString &name)
{
    m_percent = 0;
    m_text.clear();
    m_bar->setValue(0);
    m_bar->show();
    m_line->clear();
    m_line->hide();
    m_bar->setAccessibleName(name);
}

void ConsoleProgress::set(int percent, const QString &line)
{
    m_percent = percent;
    m_text = line;
    if (m_bar->window()->isVisible() && !m_pause.isActive())
        m_pause.start();
}

void ConsoleProgress::paint()
{
    if (m_line->text() != m_text) {
        m_line->setText(m_text);
        m_line->setVisible(!m_text.isEmpty());
    }
    // The bar repaints at once on every new value; it is painted with the
    // window's next paint instead.
    m_bar->setUpdatesEnabled(false);
    m_bar->setValue(m_percent);
    m_bar->setUpdatesEnabled(true);
}

void ConsoleProgress::stop()
{
    m_pause.stop();
}
