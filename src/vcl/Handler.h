#pragma once

#include "TApplication.h"

#include <exception>
#include <utility>

// Calls an event handler of the program on the class library's behalf: an
// exception ends that handler only and is shown in the error box.
template <class F> void CallHandler(F &&handler)
{
    try {
        std::forward<F>(handler)();
    } catch (const std::exception &error) {
        Application()->ShowException(error);
    }
}
