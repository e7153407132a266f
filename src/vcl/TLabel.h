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

signals:
    void OnClick();

protected:
    bool event(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
};
