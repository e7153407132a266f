// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArrayView>
#include <QProcess>
#include <QString>
#include <QStringList>

// The SoX command that makes a phone's WAV file: which sox runs, with which
// environment and arguments, and how the console writes it down.
namespace SoxCommand {

// An executable sox in the start directory, else the first along PATH; empty
// when there is none. The one along PATH is looked for once while PATH stays
// as it is and the sox found is there.
QString findSox(const QString &startDirectory);

// Gives SoX the program's environment without what would change its options.
void setEnvironment(QProcess &process);

// The type SoX would take the input for from its name, for SoX to be told
// when it reads the file by a name without it: the name's extension, where
// it names a type of sound file SoX knows and SoX would not tell the type
// from start, the file's first bytes. Empty where SoX needs no telling.
QString inputType(const QString &name, QByteArrayView start);

// With ignoreInputLength, SoX reads the input to its end whatever length its
// header gives; with inputType, it reads the input as a file of that type.
QStringList arguments(const QString &input, const QString &output, int rate,
                      bool ignoreInputLength = false, const QString &inputType = {});

// A command line that, pasted into a POSIX shell, runs what the arguments say.
QString shellCommand(const QString &program, const QStringList &arguments);

} // namespace SoxCommand
