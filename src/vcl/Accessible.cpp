// SPDX-License-Identifier: GPL-3.0-or-later
#include "Accessible.h"

#include "TEdit.h"
#include "TForm.h"
#include "TLabel.h"

#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QShortcut>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace {

// Where the items of a kind begin and end in a one-line text, from 0 to its
// length: characters as the eye sees them, words with the stretches of spaces
// or punctuation between them as items of their own, and sentences. Lines and
// paragraphs are the one line. Qt 6.4's own lookups can loop for ever, on a
// path for one.
QList<int> itemEdges(const QString &text, QAccessible::TextBoundaryType boundary)
{
    QList<int> edges{0};
    QTextBoundaryFinder::BoundaryType type = QTextBoundaryFinder::Grapheme;
    switch (boundary) {
    case QAccessible::CharBoundary:
        break;
    case QAccessible::WordBoundary:
        type = QTextBoundaryFinder::Word;
        break;
    case QAccessible::SentenceBoundary:
        type = QTextBoundaryFinder::Sentence;
        break;
    default:
        if (!text.isEmpty())
            edges << int(text.size());
        return edges;
    }
    QTextBoundaryFinder finder(type, text);
    constexpr auto wordEdge = QTextBoundaryFinder::StartOfItem | QTextBoundaryFinder::EndOfItem;
    // The finder moves forward only and answers -1 past the end.
    for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary()) {
        if (type != QTextBoundaryFinder::Word || at == text.size()
            || (finder.boundaryReasons() & wordEdge))
            edges << int(at);
    }
    return edges;
}

// The item of a kind that holds the offset, or the one before or after it
// (step -1 or 1). Past the last character there is no character, but the last
// word, sentence or line still ends there: a caret at the end is in it.
QString textItem(const QString &text, int offset, int cursor,
                 QAccessible::TextBoundaryType boundary, int step, int *startOffset, int *endOffset)
{
    // -1 stands for the end of the text, -2 for the caret.
    if (offset == -1)
        offset = int(text.size());
    else if (offset == -2)
        offset = cursor;
    if (offset < 0 || offset > text.size()) {
        *startOffset = *endOffset = -1;
        return {};
    }
    const QList<int> edges = itemEdges(text, boundary);
    const qsizetype items = edges.size() - 1;
    qsizetype item = std::upper_bound(edges.cbegin(), edges.cend(), offset) - edges.cbegin() - 1;
    if (item == items && items > 0 && boundary != QAccessible::CharBoundary)
        --item;
    item += step;
    if (item < 0 || item >= items) {
        *startOffset = *endOffset = item < 0 ? 0 : int(text.size());
        return {};
    }
    *startOffset = edges.at(item);
    *endOffset = edges.at(item + 1);
    return text.mid(*startOffset, *endOffset - *startOffset);
}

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

    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int *startOffset,
                             int *endOffset) const override
    {
        return textItem(control()->displayText(), offset, control()->cursorPosition(), boundary, -1,
                        startOffset, endOffset);
    }

    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int *startOffset,
                         int *endOffset) const override
    {
        return textItem(control()->displayText(), offset, control()->cursorPosition(), boundary, 0,
                        startOffset, endOffset);
    }

    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int *startOffset,
                            int *endOffset) const override
    {
        return textItem(control()->displayText(), offset, control()->cursorPosition(), boundary, 1,
                        startOffset, endOffset);
    }

    // The field has one look throughout: one run without attributes over the
    // whole text. A run that ends where it starts makes a reader stop a
    // character short.
    QString attributes(int, int *startOffset, int *endOffset) const override
    {
        *startOffset = 0;
        *endOffset = characterCount();
        return {};
    }
};

class LabelAccessible : public ClickableAccessible<TLabel> {
public:
    explicit LabelAccessible(TLabel *label)
        : ClickableAccessible(label, QAccessible::StaticText)
    {
    }

    QAccessible::Role role() const override
    {
        return control()->Heading() ? QAccessible::Heading : QAccessible::StaticText;
    }

    // A field's label opens what the field opens, so it names the field's keys.
    QStringList keyBindingsForAction(const QString &name) const override
    {
        QStringList keys = ClickableAccessible::keyBindingsForAction(name);
        if (name == pressAction() && keys.isEmpty() && control()->buddy())
            keys = shortcutKeys(control()->buddy());
        return keys;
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
    // A form is a window of its own to a screen reader, not a pane within one.
    if (auto *form = qobject_cast<TForm *>(object); form && className == QLatin1String("TForm"))
        return new QAccessibleWidget(form, QAccessible::Window);
    return nullptr;
}

} // namespace Accessible
