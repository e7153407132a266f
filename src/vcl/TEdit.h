// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLineEdit>

// A one-line text field that can be clicked and whose character input passes
// through a key-press event first: a character set to zero goes no further.
// A read-only field is filled by its click alone, so the keys that open a
// drop-down list (Return, Space, F4, Alt+Down) click it too.
class TEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit TEdit(QWidget *parent = nullptr);

    // Fires the click event, as a click with the mouse does.
    void Click();
    // Whether anything answers a click.
    bool Clickable() const;

signals:
    void OnClick();
    void OnKeyPress(QChar &key);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
};
