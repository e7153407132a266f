// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPushButton>

// A push button whose click, however it comes (mouse, key, accessibility),
// reaches its handler through OnClick. Return and Enter press it while it has
// the focus, as Space does, in a form as in a dialog.
class TButton : public QPushButton {
    Q_OBJECT

public:
    explicit TButton(QWidget *parent = nullptr);

signals:
    void OnClick();

protected:
    void keyPressEvent(QKeyEvent *event) override;
};
