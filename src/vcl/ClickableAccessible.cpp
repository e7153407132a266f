// SPDX-License-Identifier: GPL-3.0-or-later
#include "ClickableAccessible.h"

#include <QShortcut>

namespace Accessible {

// Only shortcuts that are direct children count, so those of nested widgets are not reported as
// this one's. Disabled ones are left out because their keys do nothing at the moment.
QStringList shortcutKeys(const QWidget *widget)
{
    QStringList keys;
    const auto shortcuts = widget->findChildren<QShortcut *>(Qt::FindDirectChildrenOnly);
    for (const QShortcut *shortcut : shortcuts) {
        if (shortcut->isEnabled())
            keys << shortcut->key().toString();
    }
    return keys;
}

LabelAccessible::LabelAccessible(TLabel *label)
    : ClickableAccessible(label, QAccessible::StaticText)
{
}

QAccessible::Role LabelAccessible::role() const
{
    // Asked anew on each call, so a label that turns into a heading later is reported as one,
    // despite the fixed role given to the base class.
    return control()->Heading() ? QAccessible::Heading : QAccessible::StaticText;
}

QStringList LabelAccessible::keyBindingsForAction(const QString &name) const
{
    QStringList keys = ClickableAccessible::keyBindingsForAction(name);
    // The label's own shortcuts take precedence; the buddy's stand in only when there are none.
    if (name == pressAction() && keys.isEmpty() && control()->buddy())
        keys = shortcutKeys(control()->buddy());
    return keys;
}

QString LabelAccessible::text(QAccessible::Text kind) const
{
    // An accessible name set explicitly wins over the visible text.
    if (kind == QAccessible::Name && control()->accessibleName().isEmpty())
        return control()->text();
    return ClickableAccessible::text(kind);
}

QList<QPair<QAccessibleInterface *, QAccessible::Relation>>
LabelAccessible::relations(QAccessible::Relation match) const
{
    auto related = ClickableAccessible::relations(match);
    // The match argument is a bit mask, so the buddy is added only when this relation is among
    // those asked for.
    if ((match & QAccessible::Labelled) && control()->buddy()) {
        if (QAccessibleInterface *buddy = QAccessible::queryAccessibleInterface(control()->buddy()))
            related.append({buddy, QAccessible::Labelled});
    }
    return related;
}

} // namespace Accessible
