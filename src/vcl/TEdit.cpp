// SPDX-License-Identifier: GPL-3.0-or-later
#include "TEdit.h"

#include "TClick.h"

#include <QKeyEvent>
#include <QMetaMethod>

namespace {

// A key press takes one of three paths: a click in a read-only field, straight to QLineEdit when
// it carries no text, or character by character through OnKeyPress. What the handlers leave
// reaches QLineEdit as a new event. Mouse releases end in the same Click().
bool opensDropDown(const QKeyEvent &event)
{
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    switch (event.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
    case Qt::Key_F4:
        return modifiers == Qt::NoModifier;
    case Qt::Key_Down:
        return modifiers == Qt::AltModifier;
    default:
        return false;
    }
}

} // namespace

TEdit::TEdit(QWidget *parent)
    : QLineEdit(parent)
{
}

void TEdit::Click()
{
    TClick::Fire(this);
}

bool TEdit::Clickable() const
{
    return isSignalConnected(QMetaMethod::fromSignal(&TEdit::OnClick));
}

void TEdit::keyPressEvent(QKeyEvent *event)
{
    if (isReadOnly() && opensDropDown(*event)) {
        event->accept();
        // A key held down opens the dialog once, not again after it closes.
        if (!event->isAutoRepeat())
            Click();
        return;
    }
    const QString typed = event->text();
    if (typed.isEmpty()) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    QString kept;
    for (QChar key : typed) {
        // The handler gets the loop's own copy by reference, so it can replace a character as well
        // as drop it: zeroing the 1 of "a1" keeps "a".
        CallHandler([&] { emit OnKeyPress(key); });
        if (!key.isNull())
            kept += key;
    }
    if (kept.isEmpty()) {
        event->accept();
        return;
    }
    QKeyEvent filtered(event->type(), event->key(), event->modifiers(), kept, event->isAutoRepeat(),
                       ushort(event->count()));
    QLineEdit::keyPressEvent(&filtered);
    // QLineEdit has judged the copy, so its answer is carried back to the event Qt goes on to
    // propagate.
    event->setAccepted(filtered.isAccepted());
}

void TEdit::mouseReleaseEvent(QMouseEvent *event)
{
    QLineEdit::mouseReleaseEvent(event);
    if (TClick::Completes(this, event))
        Click();
}
