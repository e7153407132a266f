// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

class QWidget;

// The side of a start-up measurement that runs in the measured process: the
// program and the floor window both report through it, so that whatever it
// costs, it costs both alike. It uses nothing but Qt.
namespace ChildReport {

// CLOCK_MONOTONIC, which the parent reads too, in nanoseconds.
qint64 monotonicNs();

// Once the window's first expose has been handled in full (painted and
// flushed), waits IdleMs with the window shown, then prints one line,
// "exposed <ns> pss <kB> rss <kB>", and quits the event loop. Call it before
// the window is shown.
void reportWhenShown(QWidget *window);

constexpr int IdleMs = 1000;

} // namespace ChildReport
