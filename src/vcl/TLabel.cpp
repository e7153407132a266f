// SPDX-License-Identifier: GPL-3.0-or-later
#include "TLabel.h"

#include "TClick.h"
#include "TFont.h"

#include <QMetaMethod>

TLabel::TLabel(QWidget *parent)
    : QLabel(parent)
{
}

int TLabel::FontHeight() const
{
    return TFont::Height(this);
}

void TLabel::setFontHeight(int height)
{
    TFont::SetHeight(this, height);
}

void TLabel::Click()
{
    TClick::Fire(this);
}

bool TLabel::Clickable() const
{
    return isSignalConnected(QMetaMethod::fromSignal(&TLabel::OnClick));
}

bool TLabel::event(QEvent *event)
{
    const bool handled = QLabel::event(event);
    // Sized when shown rather than when polished: polishing can come before the
    // form description has set the text. A font that changes while the label
    // is hidden is not measured: the form description sets a family and a
    // height in turn, and each would load a font that is never drawn.
    if (event->type() == QEvent::FontChange)
        TFont::UseStandIn(this);
    if (event->type() == QEvent::Show || (event->type() == QEvent::FontChange && isVisible()))
        resize(sizeHint());
    return handled;
}

void TLabel::mouseReleaseEvent(QMouseEvent *event)
{
    QLabel::mouseReleaseEvent(event);
    if (TClick::Completes(this, event))
        Click();
}
