// SPDX-License-Identifier: GPL-3.0-or-later
#include "ConversionLog.h"

// Debug and info messages stay off until a logging rule enables them.
Q_LOGGING_CATEGORY(lcConversion, "wavoria.conversion", QtWarningMsg)
