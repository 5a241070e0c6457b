#pragma once
// Display connections of our own, each used by one object of this layer. Xlib's default error
// handler ends the process; errors on these connections are expected (a window that vanished, a
// request the server refuses) and are absorbed, while errors of every other connection in the
// process go to whatever handler was there before. Thread-safe.

#include <X11/Xlib.h>

namespace ondrix {

// Opens a connection to `displayName` (nullptr: $DISPLAY) whose errors are absorbed; nullptr
// when no display can be reached. A server busy with other clients now and then drops a
// connection during its setup, so a few immediate attempts are made.
Display *openOwnDisplay(const char *displayName);

// Closes a connection made by openOwnDisplay(). Null is fine.
void closeOwnDisplay(Display *display);

} // namespace ondrix
