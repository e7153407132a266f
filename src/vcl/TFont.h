// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>
#include <QWidget>

// Font heights as forms give them: the negative character height in pixels.
// Pixels, not points, so text keeps its proportion to the form's pixel layout
// at any display scale.
namespace TFont {

inline int Height(const QWidget *widget)
{
    return -widget->font().pixelSize();
}

inline void SetHeight(QWidget *widget, int height)
{
    QFont font = widget->font();
    font.setPixelSize(qAbs(height));
    widget->setFont(font);
}

} // namespace TFont
