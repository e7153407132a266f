// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "TOpenDialog.h"

// The file dialog for naming a file to write. It adds DefaultExt to a name
// typed without an extension and does not ask before an existing file is named.
class TSaveDialog : public TOpenDialog {
    Q_OBJECT

public:
    explicit TSaveDialog(QWidget *parent = nullptr);
};
