// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace Platform {

// Whether a display answers where Qt would look for one: the Wayland
// compositor WAYLAND_DISPLAY names (or wayland-0), then the X server of
// DISPLAY, by its socket. True also where DISPLAY names something else,
// which only Qt can judge.
bool displayAnswers();

} // namespace Platform
