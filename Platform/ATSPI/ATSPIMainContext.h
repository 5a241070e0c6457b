#pragma once
// The GLib main context on which all of libatspi's D-Bus traffic is dispatched: its connection to
// the accessibility bus and the connection it opens to each application it meets. Never GLib's
// default context, which the application's GUI thread iterates (Qt's event loop runs on it) while
// the accessibility layer calls libatspi from workers; only the layer, under its lock, iterates
// this one.

#include <glib.h>

namespace ondrix {

// Made at the first call, kept for the life of the process.
GMainContext *atspiMainContext();

// While one lives, the calling thread is inside a call of the accessibility layer into libatspi:
// the connections libatspi attaches to GLib's default context meanwhile are the layer's and go to
// its context instead. Any other user of libatspi in the process keeps the context it asks for.
class ATSPICallScope final
{
public:
    ATSPICallScope();
    ~ATSPICallScope();
    ATSPICallScope(const ATSPICallScope &) = delete;
    ATSPICallScope &operator=(const ATSPICallScope &) = delete;
};

} // namespace ondrix
