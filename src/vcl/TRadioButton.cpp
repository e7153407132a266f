// SPDX-License-Identifier: GPL-3.0-or-later
#include "TRadioButton.h"

#include <QKeyEvent>

TRadioButton::TRadioButton(QWidget *parent)
    : QRadioButton(parent)
{
    connect(this, &QAbstractButton::toggled, this, &TRadioButton::setTabStop);
}

void TRadioButton::setTabStop(bool tabStop)
{
    m_tabStop = tabStop;
    setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::ClickFocus);
}

void TRadioButton::focusInEvent(QFocusEvent *event)
{
    QRadioButton::focusInEvent(event);
    // Qt makes the focused button of a group its only tab stop; put the
    // buttons' own settings back.
    if (!parentWidget())
        return;
    const auto siblings = parentWidget()->findChildren<TRadioButton *>(Qt::FindDirectChildrenOnly);
    for (TRadioButton *button : siblings)
        button->setTabStop(button->m_tabStop);
}

void TRadioButton::keyPressEvent(QKeyEvent *event)
{
    QRadioButton::keyPressEvent(event);
    // Qt takes Up and Down to a button above or below, and finds none in a
    // row; then they go to the one before or after, as Left and Right do.
    const int key = event->key();
    if (event->isAccepted() || (key != Qt::Key_Up && key != Qt::Key_Down))
        return;
    const bool leftward = (key == Qt::Key_Up) != (layoutDirection() == Qt::RightToLeft);
    QKeyEvent sideways(event->type(), leftward ? Qt::Key_Left : Qt::Key_Right, event->modifiers(),
                       event->text(), event->isAutoRepeat(), ushort(event->count()));
    QRadioButton::keyPressEvent(&sideways);
    event->setAccepted(sideways.isAccepted());
}
