// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class TApplication;

// What makes the class library's application this program: its identity,
// icon, fonts and texts, and what is settled before the application object.
namespace Wavoria {

// Before the application object: false, after one line on standard error,
// when there is no display to show the window on, so that Qt does not try.
bool PrepareStart();

// The identity, icon, fonts and catalogues, for the program, its tests and its
// tools alike.
void Identify(TApplication &application);

} // namespace Wavoria
