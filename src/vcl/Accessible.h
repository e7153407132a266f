// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAccessibleInterface>
#include <QWidget>

// What assistive tools such as screen readers are told about the class
// library's own controls. A form is a window, and a label that heads it a
// heading. A field or label that answers a click offers it as its press
// action, with the shortcut keys that do the same (a field's label those of
// its field); a read-only field's text can be read and selected but not
// changed through them. Every other line edit reads whole as well.
namespace Accessible {

QAccessibleInterface *factory(const QString &className, QObject *object);

// Has screen readers say the text once, unasked, as from the window; the
// focus stays where it is.
void Announce(QWidget *window, const QString &text);

} // namespace Accessible
