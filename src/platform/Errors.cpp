// SPDX-License-Identifier: GPL-3.0-or-later
#include "Errors.h"

#include <cerrno>
#include <cstring>

namespace Platform {

// Reads errno and words it, so call these before another system call overwrites the number.
int lastError()
{
    return errno;
}

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString lastErrorText()
{
    return errorText(errno);
}

} // namespace Platform
