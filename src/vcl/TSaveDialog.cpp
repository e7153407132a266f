#include "TSaveDialog.h"

TSaveDialog::TSaveDialog(QWidget *parent)
    : TOpenDialog(parent)
{
    setAcceptMode(QFileDialog::AcceptSave);
    setOption(QFileDialog::DontConfirmOverwrite);
}
