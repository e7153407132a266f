// SPDX-License-Identifier: GPL-3.0-or-later
#include "TButton.h"

#include "Handler.h"

#include <QKeyEvent>

// Passes every click on to OnClick through CallHandler; Return and Enter join that path by calling
// click().
TButton::TButton(QWidget *parent)
    : QPushButton(parent)
{
    connect(this, &QAbstractButton::clicked, this,
            [this] { CallHandler([this] { emit OnClick(); }); });
}

void TButton::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    // The keypad's Enter carries KeypadModifier, so that is ignored; Ctrl+Return still goes to
    // QPushButton.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter)
        && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        event->accept();
        // A key held down presses once.
        if (!event->isAutoRepeat())
            click();
        return;
    }
    QPushButton::keyPressEvent(event);
}
