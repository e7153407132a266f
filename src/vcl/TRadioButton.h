#pragma once

#include <QRadioButton>

// A radio button that, like its namesake, is a tab stop exactly while it is
// checked once the choice has been changed.
class TRadioButton : public QRadioButton {
    Q_OBJECT

public:
    explicit TRadioButton(QWidget *parent = nullptr);
};
