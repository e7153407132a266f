// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QLineEdit>

namespace Accessible {

// The item of a kind in a one-line text that holds the offset, or the one
// before or after it (step -1 or 1), as a screen reader asks for it.
QString textItem(const QString &text, int offset, int cursor,
                 QAccessible::TextBoundaryType boundary, int step, int *startOffset,
                 int *endOffset);

// A one-line field as a screen reader reads it: the text as shown, its
// caret and selection, and one run without attributes over the whole text.
// Qt's own interface for a line edit reports empty runs, after which a reader
// stops a character short, and its word lookups can loop for ever on a path.
template <class Base> class LineEditAccessible : public Base, public QAccessibleTextInterface {
public:
    template <class Edit>
    explicit LineEditAccessible(Edit *edit)
        : Base(edit, QAccessible::EditableText)
    {
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Value)
            return edit()->displayText();
        return Base::text(kind);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = Base::state();
        if (edit()->isReadOnly())
            state.readOnly = true;
        else
            state.editable = true;
        if (edit()->echoMode() != QLineEdit::Normal)
            state.passwordEdit = true;
        state.selectableText = true;
        return state;
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        return Base::interface_cast(type);
    }

    void selection(int selectionIndex, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = 0;
        if (selectionIndex == 0 && edit()->hasSelectedText()) {
            *startOffset = edit()->selectionStart();
            *endOffset = edit()->selectionEnd();
        }
    }

    int selectionCount() const override { return edit()->hasSelectedText() ? 1 : 0; }

    void addSelection(int startOffset, int endOffset) override
    {
        setSelection(0, startOffset, endOffset);
    }

    void removeSelection(int selectionIndex) override
    {
        if (selectionIndex == 0)
            edit()->deselect();
    }

    void setSelection(int selectionIndex, int startOffset, int endOffset) override
    {
        if (selectionIndex == 0)
            edit()->setSelection(startOffset, endOffset - startOffset);
    }

    int cursorPosition() const override { return edit()->cursorPosition(); }

    void setCursorPosition(int position) override { edit()->setCursorPosition(position); }

    QString text(int startOffset, int endOffset) const override
    {
        if (startOffset < 0 || endOffset < startOffset)
            return {};
        return edit()->displayText().mid(startOffset, endOffset - startOffset);
    }

    int characterCount() const override { return int(edit()->displayText().size()); }

    QRect characterRect(int offset) const override
    {
        const QString shown = edit()->displayText();
        if (offset < 0 || offset >= shown.size())
            return {};
        // Measured from the text cursor, whose place the field knows however
        // far it has scrolled its text.
        const QFontMetrics metrics(edit()->font());
        const QRect cursor = edit()->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        const int x = cursor.center().x() + metrics.horizontalAdvance(shown.left(offset))
                      - metrics.horizontalAdvance(shown.left(edit()->cursorPosition()));
        const QRect local(x, cursor.top(), metrics.horizontalAdvance(shown.at(offset)),
                          metrics.height());
        return {edit()->mapToGlobal(local.topLeft()), local.size()};
    }

    int offsetAtPoint(const QPoint &point) const override
    {
        return edit()->cursorPositionAt(edit()->mapFromGlobal(point));
    }

    void scrollToSubstring(int startIndex, int endIndex) override
    {
        edit()->setCursorPosition(endIndex);
        edit()->setCursorPosition(startIndex);
    }

    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int *startOffset,
                             int *endOffset) const override
    {
        return textItem(edit()->displayText(), offset, edit()->cursorPosition(), boundary, -1,
                        startOffset, endOffset);
    }

    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int *startOffset,
                         int *endOffset) const override
    {
        return textItem(edit()->displayText(), offset, edit()->cursorPosition(), boundary, 0,
                        startOffset, endOffset);
    }

    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int *startOffset,
                            int *endOffset) const override
    {
        return textItem(edit()->displayText(), offset, edit()->cursorPosition(), boundary, 1,
                        startOffset, endOffset);
    }

    // The field has one look throughout. A run that ends where it starts
    // makes a reader stop a character short.
    QString attributes(int, int *startOffset, int *endOffset) const override
    {
        *startOffset = 0;
        *endOffset = characterCount();
        return {};
    }

protected:
    QLineEdit *edit() const { return static_cast<QLineEdit *>(this->widget()); }
};

// Any other line edit, a file dialog's name field for one: a tool may also
// write into it, unless it is read-only, as into Qt's own.
class PlainLineEditAccessible : public LineEditAccessible<QAccessibleWidget>,
                                public QAccessibleEditableTextInterface {
public:
    using LineEditAccessible::LineEditAccessible;

    void *interface_cast(QAccessible::InterfaceType type) override;
    void setText(QAccessible::Text kind, const QString &text) override;
    void deleteText(int startOffset, int endOffset) override;
    void insertText(int offset, const QString &text) override;
    void replaceText(int startOffset, int endOffset, const QString &text) override;
};

} // namespace Accessible
