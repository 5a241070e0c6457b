#pragma once
// Moves a window of ours that floats outside the window manager (an override-redirect window: no
// frame, nobody else places it) with as little traffic with the display server as it allows: a
// window that follows the pointer is moved 60 times a second, and a toolkit's own move of it
// costs several round trips each time, as does the toolkit's handling of each move it hears of.
// It reads the pointer such a window follows too. Confined to one thread.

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

    // Whether the toolkit that made `window` hears of its moves. Not hearing, the toolkit is not
    // told of them, so a glide of many steps costs it nothing, and its idea of the window's
    // geometry stays where it was. Hearing again, it is told once where the window is then, and
    // hears every move from there on. One window at a time: keeping a second one from hearing
    // lets the first hear again. False when the toolkit cannot be kept from hearing (it then
    // hears every move).
    virtual bool setToolkitHears(WindowID window, bool hears) = 0;

    // Where the pointer is, in the desktop's pixels; nullopt when it cannot be read. One round
    // trip that wakes only the calling thread (a toolkit's connection hands its answer over from
    // the toolkit's event thread).
    virtual std::optional<std::pair<int, int>> pointer() = 0;
};

} // namespace ondrix
