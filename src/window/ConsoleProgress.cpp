// SPDX-License-Identifier: GPL-3.0-or-later
#include "ConsoleProgress.h"

#include <QAccessibleWidget>
#include <QLabel>
#include <QProgressBar>

namespace {

// Often enough to be seen moving; each value shown costs about a millisecond
// of layout and painting, and SoX gives a dozen values a second.
constexpr int PaintEveryMs = 500;
// A value due to be painted waits this much longer for SoX's next, which
// paints it, before a timer of its own wakes the window to paint it.
constexpr int WaitForNextMs = 150;

// Whether two of SoX's progress lines differ only in their digits, which are
// as wide as each other: then they wrap alike, and take the same room.
bool sameButDigits(const QString &one, const QString &other)
{
    if (one.size() != other.size())
        return false;
    for (qsizetype i = 0; i < one.size(); ++i)
        if (one[i] != other[i] && !(one[i].isDigit() && other[i].isDigit()))
            return false;
    return true;
}

} // namespace

// SoX's progress line, to a screen reader a status bar: it can be read, but
// is not read as the console comes, the way a dialog's labels are, ahead of
// the run's own name and percentage.
//
// A label lays its text out afresh for its sizes whenever the text changes;
// they are those of any line of the same shape, also in the run after, and
// kept until the font or the style changes.
class ProgressLine : public QLabel {
public:
    using QLabel::QLabel;

    QSize sizeHint() const override
    {
        measure();
        return m_sizeHint;
    }
    QSize minimumSizeHint() const override
    {
        measure();
        return m_minimumSizeHint;
    }
    int heightForWidth(int width) const override
    {
        measure();
        if (width != m_heightsWidth) {
            m_heightsWidth = width;
            m_height = QLabel::heightForWidth(width);
        }
        return m_height;
    }

protected:
    void changeEvent(QEvent *event) override
    {
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange
            || event->type() == QEvent::ContentsRectChange)
            m_measured = false;
        QLabel::changeEvent(event);
    }

private:
    void measure() const
    {
        if (m_measured && sameButDigits(text(), m_measuredText))
            return;
        m_measured = true;
        m_measuredText = text();
        m_sizeHint = QLabel::sizeHint();
        m_minimumSizeHint = QLabel::minimumSizeHint();
        m_heightsWidth = -1;
    }

    mutable bool m_measured = false;
    mutable QString m_measuredText;
    mutable QSize m_sizeHint;
    mutable QSize m_minimumSizeHint;
    mutable int m_heightsWidth = -1;
    mutable int m_height = 0;
};

class ProgressLineAccessible : public QAccessibleWidget {
public:
    explicit ProgressLineAccessible(QWidget *line)
        : QAccessibleWidget(line, QAccessible::StatusBar)
    {
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name)
            return static_cast<QLabel *>(widget())->text();
        return QAccessibleWidget::text(kind);
    }
};

namespace {

QAccessibleInterface *progressLineFactory(const QString &, QObject *object)
{
    if (auto *line = dynamic_cast<ProgressLine *>(object))
        return new ProgressLineAccessible(line);
    return nullptr;
}

} // namespace

// Holds the progress line and lays it out itself. A label asks its window to
// lay out everything again whenever its text changes; SoX's line keeps its
// width, and only a new height is passed on.
class ConsoleProgress::LineArea : public QWidget {
public:
    explicit LineArea(QWidget *console)
        : QWidget(console)
        , m_line(new ProgressLine(this))
    {
        static const bool installed = [] {
            QAccessible::installFactory(progressLineFactory);
            return true;
        }();
        Q_UNUSED(installed)
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    QLabel *line() const { return m_line; }

    void setText(const QString &text)
    {
        // The line keeps its sizes for lines of the same shape, so the height
        // is worked out anew only for a line that may take another.
        m_line->setText(text);
        if (heightForWidth(width()) != height())
            updateGeometry();
    }

    QSize sizeHint() const override { return m_line->sizeHint(); }
    QSize minimumSizeHint() const override { return m_line->minimumSizeHint(); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return m_line->heightForWidth(width); }

protected:
    void resizeEvent(QResizeEvent *) override { m_line->setGeometry(rect()); }

private:
    QLabel *m_line;
};

ConsoleProgress::ConsoleProgress(QWidget *console)
    : m_lineArea(new LineArea(console))
    , m_line(m_lineArea->line())
    , m_bar(new QProgressBar(console))
{
    m_line->setWordWrap(true);
    m_bar->setRange(0, 100);
    // The run's progress is where the keyboard lands while SoX runs.
    m_bar->setFocusPolicy(Qt::TabFocus);
    m_pause.setSingleShot(true);
    QObject::connect(&m_pause, &QTimer::timeout, m_bar, [this] { paint(); });
}

QWidget *ConsoleProgress::lineArea() const
{
    return m_lineArea;
}

void ConsoleProgress::startRun(const QString &name)
{
    m_painted.invalidate();
    m_percent = 0;
    m_text.clear();
    m_bar->setValue(0);
    m_bar->show();
    m_line->clear();
    m_lineArea->hide();
    m_bar->setAccessibleName(name);
}

void ConsoleProgress::set(int percent, const QString &line)
{
    m_percent = percent;
    m_text = line;
    if (!m_bar->window()->isVisible())
        return;
    // Each wake-up costs the window time of its own: a value is painted
    // when it comes and its turn has come, and the timer paints only one
    // that SoX does not follow soon.
    const qint64 since = m_painted.isValid() ? m_painted.elapsed() : PaintEveryMs;
    if (since >= PaintEveryMs)
        paint();
    else if (!m_pause.isActive())
        m_pause.start(int(PaintEveryMs - since) + WaitForNextMs);
}

void ConsoleProgress::paint()
{
    m_pause.stop();
    m_painted.start();
    if (m_line->text() != m_text) {
        m_lineArea->setText(m_text);
        m_lineArea->setVisible(!m_text.isEmpty());
    }
    // The bar repaints at once on every new value; it is painted with the
    // window's next paint instead.
    m_bar->setUpdatesEnabled(false);
    m_bar->setValue(m_percent);
    m_bar->setUpdatesEnabled(true);
}

void ConsoleProgress::cancelTimedPaint()
{
    m_pause.stop();
}
