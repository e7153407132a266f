// SPDX-License-Identifier: GPL-3.0-or-later
#include "TSaveDialog.h"

// Reuses the base class's run and remembered state; only the dialog's mode, overwrite option and
// title differ.
TSaveDialog::TSaveDialog(QObject *parent)
    : TOpenDialog(parent)
{
}

void TSaveDialog::setUp(QFileDialog *dialog) const
{
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setOption(QFileDialog::DontConfirmOverwrite);
    dialog->setWindowTitle(tr("Save As"));
}
