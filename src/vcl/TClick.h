// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Handler.h"

#include <QMouseEvent>
#include <QWidget>

// The click of the class library's fields and labels: the left button
// released over the control, or a call of its Click(), fires its OnClick
// event as the library calls every handler.
namespace TClick {

template <class Control> void Fire(Control *control)
{
    CallHandler([control] { emit control->OnClick(); });
}

inline bool Completes(const QWidget *control, const QMouseEvent *event)
{
    return event->button() == Qt::LeftButton
           && control->rect().contains(event->position().toPoint());
}

} // namespace TClick
