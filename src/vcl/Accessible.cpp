// SPDX-License-Identifier: GPL-3.0-or-later
#include "Accessible.h"

#include "TEdit.h"
#include "TLabel.h"

#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QShortcut>

namespace {

// The keys of the shortcuts a control carries: they click it.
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

// Qt's own interface for a line edit would let a tool write into the field;
// this one reads the text as shown and moves the selection and cursor only.
class EditAccessible : public ClickableAccessible<TEdit>, public QAccessibleTextInterface {
public:
    explicit EditAccessible(TEdit *edit)
        : ClickableAccessible(edit, QAccessible::EditableText)
    {
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Value)
            return control()->displayText();
        return ClickableAccessible::text(kind);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = ClickableAccessible::state();
        if (control()->isReadOnly())
            state.readOnly = true;
        else
            state.editable = true;
        state.selectableText = true;
        return state;
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        return ClickableAccessible::interface_cast(type);
    }

    void selection(int selectionIndex, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = 0;
        if (selectionIndex == 0 && control()->hasSelectedText()) {
            *startOffset = control()->selectionStart();
            *endOffset = control()->selectionEnd();
        }
    }

    int selectionCount() const override { return control()->hasSelectedText() ? 1 : 0; }

    void addSelection(int startOffset, int endOffset) override
    {
        setSelection(0, startOffset, endOffset);
    }

    void removeSelection(int selectionIndex) override
    {
        if (selectionIndex == 0)
            control()->deselect();
    }

    void setSelection(int selectionIndex, int startOffset, int endOffset) override
    {
        if (selectionIndex == 0)
            control()->setSelection(startOffset, endOffset - startOffset);
    }

    int cursorPosition() const override { return control()->cursorPosition(); }

    void setCursorPosition(int position) override { control()->setCursorPosition(position); }

    QString text(int startOffset, int endOffset) const override
    {
        if (startOffset < 0 || endOffset < startOffset)
            return {};
        return control()->displayText().mid(startOffset, endOffset - startOffset);
    }

    int characterCount() const override { return int(control()->displayText().size()); }

    QRect characterRect(int offset) const override
    {
        const QString shown = control()->displayText();
        if (offset < 0 || offset >= shown.size())
            return {};
        // Measured from the text cursor, whose place the field knows however
        // far it has scrolled its text.
        const QFontMetrics metrics(control()->font());
        const QRect cursor = control()->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        const int x = cursor.center().x() + metrics.horizontalAdvance(shown.left(offset))
                      - metrics.horizontalAdvance(shown.left(control()->cursorPosition()));
        const QRect local(x, cursor.top(), metrics.horizontalAdvance(shown.at(offset)),
                          metrics.height());
        return {control()->mapToGlobal(local.topLeft()), local.size()};
    }

    int offsetAtPoint(const QPoint &point) const override
    {
        return control()->cursorPositionAt(control()->mapFromGlobal(point));
    }

    void scrollToSubstring(int startIndex, int endIndex) override
    {
        control()->setCursorPosition(endIndex);
        control()->setCursorPosition(startIndex);
    }

    QString attributes(int offset, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = offset;
        return {};
    }
};

class LabelAccessible : public ClickableAccessible<TLabel> {
public:
    explicit LabelAccessible(TLabel *label)
        : ClickableAccessible(label, QAccessible::StaticText)
    {
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name && control()->accessibleName().isEmpty())
            return control()->text();
        return ClickableAccessible::text(kind);
    }

    QList<QPair<QAccessibleInterface *, QAccessible::Relation>>
    relations(QAccessible::Relation match) const override
    {
        auto related = ClickableAccessible::relations(match);
        if ((match & QAccessible::Labelled) && control()->buddy()) {
            if (QAccessibleInterface *buddy =
                    QAccessible::queryAccessibleInterface(control()->buddy()))
                related.append({buddy, QAccessible::Labelled});
        }
        return related;
    }
};

} // namespace

namespace Accessible {

QAccessibleInterface *factory(const QString &className, QObject *object)
{
    if (auto *edit = qobject_cast<TEdit *>(object); edit && className == QLatin1String("TEdit"))
        return new EditAccessible(edit);
    if (auto *label = qobject_cast<TLabel *>(object); label && className == QLatin1String("TLabel"))
        return new LabelAccessible(label);
    return nullptr;
}

} // namespace Accessible
