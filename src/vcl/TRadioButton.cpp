// SPDX-License-Identifier: GPL-3.0-or-later
#include "TRadioButton.h"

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
