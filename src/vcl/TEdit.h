#pragma once

#include <QLineEdit>

// A one-line text field that can be clicked and whose character input passes
// through a key-press event first: a character set to zero goes no further.
class TEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit TEdit(QWidget *parent = nullptr);

signals:
    void OnClick();
    void OnKeyPress(QChar &key);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
};
