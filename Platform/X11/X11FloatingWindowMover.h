#pragma once
// Moves our own override-redirect windows, and reads the pointer (QueryPointer on the root), on X11
// through a display connection of its own: one
// ConfigureWindow (position and stacking) a move, flushed and never waited for, and no
// WM_NORMAL_HINTS (nobody reads them on such a window). A frameless window gets
// _NET_FRAME_EXTENTS of zero, which is what a toolkit reads first when it works out the frame
// after a ConfigureNotify; without it, it walks the window tree with a round trip a step.
// Errors (a window that went) are absorbed. Confined to one thread.

#include "Platform/FloatingWindowMover.h"
#include "Platform/X11/OwnDisplayOnDemand.h"

#include <optional>
#include <string>

struct _XDisplay;

namespace ondrix {

class X11FloatingWindowMover final : public FloatingWindowMover
{
public:
    // Connects to `displayName` (nullopt: $DISPLAY) at the first request; without a display
    // every request returns false.
    explicit X11FloatingWindowMover(std::optional<std::string> displayName = std::nullopt);
    ~X11FloatingWindowMover() override;

    X11FloatingWindowMover(const X11FloatingWindowMover &) = delete;
    X11FloatingWindowMover &operator=(const X11FloatingWindowMover &) = delete;

    bool declareFrameless(WindowID window) override;
    bool moveAbove(WindowID window, int x, int y) override;
    std::optional<std::pair<int, int>> pointer() override;

private:
    _XDisplay *display();

    OwnDisplayOnDemand m_connection;
};

} // namespace ondrix
