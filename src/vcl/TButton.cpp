// SPDX-License-Identifier: GPL-3.0-or-later
#include "TButton.h"

#include "Handler.h"

TButton::TButton(QWidget *parent)
    : QPushButton(parent)
{
    connect(this, &QAbstractButton::clicked, this,
            [this] { CallHandler([this] { emit OnClick(); }); });
}
