// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "TOpenDialog.h"

// The component for naming a file to write. Its dialog adds DefaultExt to a
// name typed without an extension and does not ask before an existing file is
// named.
class TSaveDialog : public TOpenDialog {
    Q_OBJECT

public:
    explicit TSaveDialog(QObject *parent = nullptr);

protected:
    void setUp(QFileDialog *dialog) const override;
};
