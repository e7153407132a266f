// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QtGlobal>

class QWidget;

// The side of a start-up measurement that runs in the measured process: the
// program and the floor window both report through it, so that whatever it
// costs, it costs both alike. It uses nothing but Qt.
namespace ChildReport {

// CLOCK_MONOTONIC, which the parent reads too, in nanoseconds.
qint64 monotonicNs();

// A field of a /proc file in kB, such as "VmRSS:" of /proc/self/status; -1
// when it is missing.
qint64 procField(const char *path, const QByteArray &name);

// Once the window's first expose has been handled in full (painted and
// flushed), prints one line, "exposed <ns> pss <kB> rss <kB>", and quits the
// event loop; started with IdleArgument, it first waits IdleMs with the window
// shown, so that the memory is that of the idle program. Call it before the
// window is shown.
void reportWhenShown(QWidget *window);

constexpr char IdleArgument[] = "--idle";
constexpr int IdleMs = 1000;
// Makes the floor window draw in the toolkit's default font rather than the
// program's.
constexpr char DefaultFontArgument[] = "--default-font";

} // namespace ChildReport
