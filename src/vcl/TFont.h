// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>
#include <QHash>
#include <QWidget>

// Font heights as forms give them: the negative character height in pixels.
// Pixels, not points, so text keeps its proportion to the form's pixel layout
// at any display scale. A family a form names may be drawn in a stand-in.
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

inline QHash<QString, QString> &standIns()
{
    static QHash<QString, QString> families;
    return families;
}

// From now on a form's font of the family is drawn in the stand-in. Named
// as the system names it, the stand-in is found at once, where a family the
// system lacks would be looked up through every alias the system knows.
inline void SetStandIn(const QString &family, const QString &standIn)
{
    standIns().insert(family, standIn);
}

// Gives a control whose own font names a family with a stand-in the stand-in
// instead; its children inherit it. Controls call it when their font changes.
inline void UseStandIn(QWidget *widget)
{
    QFont font = widget->font();
    if (!(font.resolveMask() & QFont::FamiliesResolved))
        return;
    const QString standIn = standIns().value(font.family());
    if (standIn.isEmpty())
        return;
    font.setFamilies({standIn});
    widget->setFont(font);
}

} // namespace TFont
