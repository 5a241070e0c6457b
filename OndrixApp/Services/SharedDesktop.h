#pragma once
// The desktop connection that the application's services share (screen capture, text
// insertion). Made on first use; the application makes it before it maps its first window, so
// that every window can be left out of screen pictures. Thread-safe.

#include "Platform/X11/X11Desktop.h"

#include <memory>

namespace ondrix {

std::shared_ptr<X11Desktop> sharedDesktop();

} // namespace ondrix
