// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "TApplication.h"

#include <exception>
#include <utility>

// Calls an event handler as the class library does: an exception ends the
// handler only, and is shown in the error box. Caught here, where the layer
// calls the handler, it never passes through Qt's own frames.
template <class Handler> void CallHandler(Handler &&handler)
{
    try {
        std::forward<Handler>(handler)();
    } catch (const std::exception &error) {
        if (TApplication *application = Application())
            application->ShowException(error);
    }
}
