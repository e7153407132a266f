// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLabel>

// A caption that sizes itself to its text, keeping its left and top, and that
// can be clicked.
class TLabel : public QLabel {
    Q_OBJECT
    Q_PROPERTY(int FontHeight READ FontHeight WRITE setFontHeight)

public:
    explicit TLabel(QWidget *parent = nullptr);

    int FontHeight() const;
    void setFontHeight(int height);

    // Whether the label heads its form; screen readers then read it as a heading.
    bool Heading() const { return m_heading; }
    void setHeading(bool heading) { m_heading = heading; }

    // Fires the click event, as a click with the mouse does.
    void Click();
    // Whether anything answers a click.
    bool Clickable() const;

signals:
    void OnClick();

protected:
    bool event(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool m_heading = false;
};
