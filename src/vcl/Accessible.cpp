// SPDX-License-Identifier: GPL-3.0-or-later
#include "Accessible.h"

#include "TEdit.h"
#include "TForm.h"
#include "TLabel.h"

#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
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

// A path field: a tool may read it, select in it and click it, but not write
// into it.
using EditAccessible = LineEditAccessible<ClickableAccessible<TEdit>>;

// Any other line edit, a file dialog's name field for one: a tool may also
// write into it, unless it is read-only, as into Qt's own.
class PlainLineEditAccessible : public LineEditAccessible<QAccessibleWidget>,
                                public QAccessibleEditableTextInterface {
public:
    using LineEditAccessible::LineEditAccessible;

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::EditableTextInterface && !edit()->isReadOnly())
            return static_cast<QAccessibleEditableTextInterface *>(this);
        return LineEditAccessible::interface_cast(type);
    }

    void setText(QAccessible::Text kind, const QString &text) override
    {
        if (kind == QAccessible::Value && !edit()->isReadOnly())
            edit()->setText(text);
        else
            LineEditAccessible::setText(kind, text);
    }

    void deleteText(int startOffset, int endOffset) override
    {
        replaceText(startOffset, endOffset, {});
    }

    void insertText(int offset, const QString &text) override { replaceText(offset, offset, text); }

    void replaceText(int startOffset, int endOffset, const QString &text) override
    {
        const QString old = edit()->text();
        if (edit()->isReadOnly() || startOffset < 0 || endOffset < startOffset
            || endOffset > old.size())
            return;
        edit()->setText(old.left(startOffset) + text + old.mid(endOffset));
        edit()->setCursorPosition(startOffset + int(text.size()));
    }
};

#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
// Qt 6.4 has no announcement event, but a screen reader speaks a
// notification when it shows: an unseen one, of no size, carries each text.
class Announcement : public QLabel {
public:
    explicit Announcement(QWidget *parent)
        : QLabel(parent)
    {
        setObjectName(QStringLiteral("announcement"));
        setGeometry(0, 0, 0, 0);
    }
};

class AnnouncementAccessible : public QAccessibleWidget {
public:
    explicit AnnouncementAccessible(Announcement *announcement)
        : QAccessibleWidget(announcement, QAccessible::Notification)
    {
    }
};
#endif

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
    if (auto *edit = qobject_cast<QLineEdit *>(object);
        edit && className == QLatin1String("QLineEdit"))
        return new PlainLineEditAccessible(edit);
#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
    if (auto *announcement = dynamic_cast<Announcement *>(object);
        announcement && className == QLatin1String("QLabel"))
        return new AnnouncementAccessible(announcement);
#endif
    if (auto *label = qobject_cast<TLabel *>(object); label && className == QLatin1String("TLabel"))
        return new LabelAccessible(label);
    // A form is a window of its own to a screen reader, not a pane within one.
    if (auto *form = qobject_cast<TForm *>(object); form && className == QLatin1String("TForm"))
        return new QAccessibleWidget(form, QAccessible::Window);
    return nullptr;
}

void Announce(QWidget *window, const QString &text)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    QAccessibleAnnouncementEvent event(window, text);
    QAccessible::updateAccessibility(&event);
#else
    auto *announcement = window->findChild<Announcement *>(QStringLiteral("announcement"),
                                                           Qt::FindDirectChildrenOnly);
    if (!announcement)
        announcement = new Announcement(window);
    announcement->hide();
    announcement->setText(text);
    announcement->setAccessibleName(text);
    announcement->show();
#endif
}

} // namespace Accessible
