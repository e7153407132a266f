// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>

class QProcess;

// What a child process is given: its end with ours, and our open files.
namespace Platform {

// Makes the process's child end when it ends, however it ends, so that a
// program killed outright leaves no SoX writing on; the child inherits the
// open files given, under the same numbers, and writes its output into a
// pipe as big as the system lets it have.
void prepareChild(QProcess &process, const QList<int> &inheritedHandles = {});

// A name under which a process reaches its open file of that number.
QString handlePath(int handle);

} // namespace Platform
