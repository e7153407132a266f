// SPDX-License-Identifier: GPL-3.0-or-later
#include "CommandLine.h"

#include <QTextBoundaryFinder>

namespace {

// Invisible, and no line breaks beside it.
constexpr QChar WordJoiner(0x2060);

} // namespace

namespace CommandLine {

QString shown(const QString &commandLine)
{
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, commandLine);
    QString shown;
    qsizetype from = 0;
    // With no boundary left toNextBoundary() gives -1, which ends the loop as the text's end does,
    // so no joiner trails.
    for (qsizetype at = breaks.toNextBoundary(); at > 0 && at < commandLine.size();
         at = breaks.toNextBoundary()) {
        // In "a --no-glob" the break at 2 follows a space and stays, while the one at 7 gets a
        // joiner.
        if (commandLine.at(at - 1).isSpace())
            continue;
        shown.append(QStringView(commandLine).sliced(from, at - from)).append(WordJoiner);
        from = at;
    }
    return shown.append(QStringView(commandLine).sliced(from));
}

QString copied(QString shownText)
{
    return shownText.remove(WordJoiner);
}

} // namespace CommandLine
