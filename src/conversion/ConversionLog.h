// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLoggingCategory>

// What a run could not do but carries on without: a mode or group that could
// not be kept, a folder that could not be synced. Quiet unless asked for with
// QT_LOGGING_RULES="wavoria.conversion.info=true".
Q_DECLARE_LOGGING_CATEGORY(lcConversion)
