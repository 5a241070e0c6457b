#pragma once
// Reading the properties window managers and clients publish on windows (EWMH and ICCCM): lists
// of 32-bit values, UTF-8 strings, the WM_CLASS class and the owning process. Each call is a round
// trip on the given connection; a window that vanished reads as absent. Thread-safe as far as the
// connection is (one thread per connection in this layer).

#include <X11/Xlib.h>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ondrix {

// A 32-bit list property of `type` (returned by Xlib as longs); nullopt when it is absent or of
// another type or format.
std::optional<std::vector<unsigned long>> longsProperty(Display *display, Window window,
                                                        Atom property, Atom type);

// The same list, empty when absent.
std::vector<unsigned long> listProperty(Display *display, Window window, Atom property, Atom type);

// A UTF-8 string property (`utf8` is the UTF8_STRING atom); nullopt when absent.
std::optional<std::string> utf8Property(Display *display, Window window, Atom property, Atom utf8);

// The class part of WM_CLASS ("Firefox"); empty when the window has none.
std::string windowClass(Display *display, Window window);

// The process that owns `window`, from _NET_WM_PID; nullopt when the client does not say.
std::optional<int64_t> windowProcessID(Display *display, Window window);

} // namespace ondrix
