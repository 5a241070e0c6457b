#pragma once
// Moves a window of ours that floats outside the window manager (an override-redirect window: no
// frame, nobody else places it) with as little traffic with the display server as it allows: a
// window that follows the pointer is moved 60 times a second, and a toolkit's own move of it
// costs several round trips each time. It reads the pointer such a window follows too. Confined
// to one thread.

#include <cstdint>
#include <optional>
#include <utility>

namespace ondrix {

class FloatingWindowMover
{
public:
    // The display server's identifier of a native window (an X11 window id).
    using WindowID = std::uint64_t;

    virtual ~FloatingWindowMover() = default;

    // Tells toolkits that `window` has no frame around it, so that they do not go looking for
    // one after each move. False when it could not be said (no display).
    virtual bool declareFrameless(WindowID window) = 0;

    // Puts `window`'s top-left corner at (x, y) in the desktop's pixels and the window above its
    // siblings, in one request without waiting for an answer. False when it could not be sent.
    virtual bool moveAbove(WindowID window, int x, int y) = 0;

    // Where the pointer is, in the desktop's pixels; nullopt when it cannot be read. One round
    // trip that wakes only the calling thread (a toolkit's connection hands its answer over from
    // the toolkit's event thread).
    virtual std::optional<std::pair<int, int>> pointer() = 0;
};

} // namespace ondrix
