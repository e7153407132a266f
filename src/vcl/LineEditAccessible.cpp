// SPDX-License-Identifier: GPL-3.0-or-later
#include "LineEditAccessible.h"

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

} // namespace

namespace Accessible {

// Past the last character there is no character, but the last word, sentence
// or line still ends there: a caret at the end is in it.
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

void *PlainLineEditAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::EditableTextInterface && !edit()->isReadOnly())
        return static_cast<QAccessibleEditableTextInterface *>(this);
    return LineEditAccessible::interface_cast(type);
}

void PlainLineEditAccessible::setText(QAccessible::Text kind, const QString &text)
{
    if (kind == QAccessible::Value && !edit()->isReadOnly())
        edit()->setText(text);
    else
        LineEditAccessible::setText(kind, text);
}

void PlainLineEditAccessible::deleteText(int startOffset, int endOffset)
{
    replaceText(startOffset, endOffset, {});
}

void PlainLineEditAccessible::insertText(int offset, const QString &text)
{
    replaceText(offset, offset, text);
}

void PlainLineEditAccessible::replaceText(int startOffset, int endOffset, const QString &text)
{
    const QString old = edit()->text();
    if (edit()->isReadOnly() || startOffset < 0 || endOffset < startOffset
        || endOffset > old.size())
        return;
    edit()->setText(old.left(startOffset) + text + old.mid(endOffset));
    edit()->setCursorPosition(startOffset + int(text.size()));
}

} // namespace Accessible
