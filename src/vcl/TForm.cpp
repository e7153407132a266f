// SPDX-License-Identifier: GPL-3.0-or-later
#include "TForm.h"

#include "Accessible.h"
#include "TFont.h"

#include <QEvent>
#include <QResizeEvent>
#include <QTimer>
#include <QWindow>

TForm::TForm(QWidget *parent)
    : QWidget(parent, Qt::Window)
{
}

void TForm::setBorderStyle(TBorderStyle style)
{
    m_borderStyle = style;
    applyBorder();
}

void TForm::setBorderIcons(TBorderIcons icons)
{
    m_borderIcons = icons;
    applyBorder();
}

void TForm::applyBorder()
{
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (m_borderIcons & biSystemMenu)
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    // A dialog border carries neither a minimise nor a maximise box.
    if (m_borderStyle == bsSizeable) {
        if (m_borderIcons & biMinimize)
            flags |= Qt::WindowMinimizeButtonHint;
        if (m_borderIcons & biMaximize)
            flags |= Qt::WindowMaximizeButtonHint;
    }
    setWindowFlags(flags);
}

int TForm::FontHeight() const
{
    return TFont::Height(this);
}

void TForm::setFontHeight(int height)
{
    TFont::SetHeight(this, height);
}

void TForm::DoCreate()
{
    emit OnCreate();
}

void TForm::Announce(const QString &text)
{
    m_announcement = text;
    if (isActiveWindow())
        QTimer::singleShot(0, this, &TForm::announceWaiting);
}

void TForm::announceWaiting()
{
    if (m_announcement.isNull() || !isActiveWindow())
        return;
    Accessible::Announce(this, m_announcement);
    m_announcement.clear();
}

bool TForm::event(QEvent *event)
{
    // After the focus has come back with the keyboard, which is read first.
    if (event->type() == QEvent::WindowActivate && !m_announcement.isNull())
        QTimer::singleShot(0, this, &TForm::announceWaiting);
    // The form description has set the client size by the time the form is
    // polished; a dialog border keeps it.
    if (event->type() == QEvent::Polish && m_borderStyle == bsDialog) {
        m_fixedSize = size();
        setFixedSize(m_fixedSize);
        followWindowStates();
    }
    if (event->type() == QEvent::WinIdChange && m_fixedSize.isValid())
        followWindowStates();
    if (event->type() == QEvent::FontChange)
        TFont::UseStandIn(this);
    return QWidget::event(event);
}

void TForm::followWindowStates()
{
    if (QWindow *window = windowHandle())
        connect(window, &QWindow::windowStateChanged, this, &TForm::windowStatesChanged,
                Qt::UniqueConnection);
}

// A Wayland compositor may maximise even a window of fixed size (weston does
// when the maximise button of Qt's own title bar is clicked), and then
// requires the window to take the size it offers; Qt 6.4 keeps a window within
// its maximum size, and the compositor ends the connection at its next frame.
// The maximum is lifted as soon as the window asks to be maximised, before the
// compositor's answer comes; it comes back once the window is its own size
// again (set earlier, Qt would shrink the window while still maximised).
void TForm::windowStatesChanged(Qt::WindowState state)
{
    if (QWindow *window = windowHandle();
        window && (state == Qt::WindowMaximized || state == Qt::WindowFullScreen))
        window->setMaximumSize(QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
}

void TForm::resizeEvent(QResizeEvent *event)
{
    // Maximised, the form stays whole, in the middle of the larger window,
    // rather than in its top-left corner.
    if (m_fixedSize.isValid()) {
        QWindow *window = windowHandle();
        if (window && !(window->windowStates() & (Qt::WindowMaximized | Qt::WindowFullScreen))
            && m_fixedSize.expandedTo(size()) == m_fixedSize)
            window->setMaximumSize(m_fixedSize);
        const QSize room = (size() - m_fixedSize).expandedTo(QSize(0, 0));
        const QPoint centred(room.width() / 2, room.height() / 2);
        if (centred != m_centred) {
            for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
                if (!child->isWindow())
                    child->move(child->pos() + centred - m_centred);
            m_centred = centred;
        }
    }
    QWidget::resizeEvent(event);
}
