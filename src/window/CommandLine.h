// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The command as the console shows it. A line breaks after hyphens and
// slashes too ("--no-" / "glob"), so invisible word joiners hold each
// argument together.
namespace CommandLine {

// The command wrapping at its spaces, an argument longer than a line anywhere.
QString shown(const QString &commandLine);
// The console's text as it copies: as SoX printed it, without the joiners.
QString copied(QString shownText);

} // namespace CommandLine
