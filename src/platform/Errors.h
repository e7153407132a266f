// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Failures are told as the system's error numbers; the rooms above word them.
namespace Platform {

int lastError();
// The system's words for an error number, or for why the last call that failed did.
QString errorText(int error);
QString lastErrorText();

} // namespace Platform
