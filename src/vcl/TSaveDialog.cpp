// SPDX-License-Identifier: GPL-3.0-or-later
#include "TSaveDialog.h"

TSaveDialog::TSaveDialog(QWidget *parent)
    : TOpenDialog(parent)
{
    setAcceptMode(QFileDialog::AcceptSave);
    setOption(QFileDialog::DontConfirmOverwrite);
}
