#pragma once

#include <QPushButton>

class TButton : public QPushButton {
    Q_OBJECT

public:
    using QPushButton::QPushButton;
};
