// SPDX-License-Identifier: GPL-3.0-or-later
#include "ChildReport.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <ctime>

namespace ChildReport {

qint64 procField(const char *path, const QByteArray &name)
{
    QFile file(QString::fromLatin1(path));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    // /proc files report no size, so atEnd() cannot be trusted; readAll()
    // reads on to the real end.
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith(name))
            return line.mid(name.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

namespace {

class ExposeWatch : public QObject {
public:
    explicit ExposeWatch(QWidget *window)
        : QObject(window)
        , m_window(window)
    {
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (m_delivering || event->type() != QEvent::Expose || watched != m_window->windowHandle()
            || !m_window->windowHandle()->isExposed())
            return false;
        // The clock is read once the window has handled its expose, which
        // paints and flushes it; so the event is delivered here, and only here.
        m_delivering = true;
        QCoreApplication::sendEvent(watched, event);
        const qint64 exposed = monotonicNs();
        qApp->removeEventFilter(this);
        const bool idle = QCoreApplication::arguments().contains(QString::fromLatin1(IdleArgument));
        QTimer::singleShot(idle ? IdleMs : 0, this, [exposed] {
            const qint64 pss = procField("/proc/self/smaps_rollup", "Pss:");
            const qint64 rss = procField("/proc/self/status", "VmRSS:");
            std::printf("exposed %lld pss %lld rss %lld\n", static_cast<long long>(exposed),
                        static_cast<long long>(pss), static_cast<long long>(rss));
            std::fflush(stdout);
            QCoreApplication::quit();
        });
        return true;
    }

private:
    QWidget *m_window;
    bool m_delivering = false;
};

} // namespace

qint64 monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void reportWhenShown(QWidget *window)
{
    qApp->installEventFilter(new ExposeWatch(window));
}

} // namespace ChildReport
