// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "LineEditAccessible.h"
#include "TEdit.h"
#include "TLabel.h"

#include <QAccessibleWidget>

namespace Accessible {

// The keys of the shortcuts a control carries: they click it.
QStringList shortcutKeys(const QWidget *widget);

// A control that answers a click offers it as its press action, with the
// shortcut keys that do the same.
template <class Control> class ClickableAccessible : public QAccessibleWidget {
public:
    ClickableAccessible(Control *control, QAccessible::Role role)
        : QAccessibleWidget(control, role)
    {
    }

    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        if (control()->isEnabled() && control()->Clickable())
            names.prepend(pressAction());
        return names;
    }

    void doAction(const QString &name) override
    {
        if (name != pressAction()) {
            QAccessibleWidget::doAction(name);
            return;
        }
        if (!actionNames().contains(name))
            return;
        // The click comes from the event loop once the tool has its answer:
        // the handler may run a modal dialog, and the tool must not wait on it.
        Control *target = control();
        QMetaObject::invokeMethod(
            target,
            [target] {
                if (target->isEnabled())
                    target->Click();
            },
            Qt::QueuedConnection);
    }

    QStringList keyBindingsForAction(const QString &name) const override
    {
        if (name == pressAction())
            return shortcutKeys(widget());
        return QAccessibleWidget::keyBindingsForAction(name);
    }

protected:
    Control *control() const { return static_cast<Control *>(widget()); }
};

// A path field: a tool may read it, select in it and click it, but not write
// into it.
using EditAccessible = LineEditAccessible<ClickableAccessible<TEdit>>;

// A label: a heading where it heads a form, named by its text, and the label
// of its field.
class LabelAccessible : public ClickableAccessible<TLabel> {
public:
    explicit LabelAccessible(TLabel *label);

    QAccessible::Role role() const override;
    // A field's label opens what the field opens, so it names the field's keys.
    QStringList keyBindingsForAction(const QString &name) const override;
    QString text(QAccessible::Text kind) const override;
    QList<QPair<QAccessibleInterface *, QAccessible::Relation>>
    relations(QAccessible::Relation match) const override;
};

} // namespace Accessible
