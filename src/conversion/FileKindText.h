// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Platform.h"

#include <QString>

// What a file that is no regular file is, in words: "a named pipe".
QString fileKindText(Platform::FileKind kind);
