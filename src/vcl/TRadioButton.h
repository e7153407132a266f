// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QRadioButton>

// A radio button whose TabStop setting holds as its namesake's does: checking
// a button makes it a tab stop and takes its siblings out of the tab order,
// and until then every button that is a tab stop is visited. Up and Down move
// to the previous and the next button even in a row, as Left and Right do.
class TRadioButton : public QRadioButton {
    Q_OBJECT
    Q_PROPERTY(bool TabStop READ TabStop WRITE setTabStop)

public:
    explicit TRadioButton(QWidget *parent = nullptr);

    bool TabStop() const { return m_tabStop; }
    void setTabStop(bool tabStop);

protected:
    void focusInEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool m_tabStop = true;
};
