#pragma once
// Moves our own override-redirect windows, and reads the pointer (QueryPointer on the root), on X11
// through a display connection of its own: one
// ConfigureWindow (position and stacking) a move, flushed and never waited for, and no
// WM_NORMAL_HINTS (nobody reads them on such a window). A frameless window gets
// _NET_FRAME_EXTENTS of zero, which is what a toolkit reads first when it works out the frame
// after a ConfigureNotify; without it, it walks the window tree with a round trip a step.
// Given the toolkit's own connection, it keeps the toolkit from hearing of moves by taking
// StructureNotify out of what that connection selects on the window, and tells it where the
// window is when it hears again with a ConfigureNotify sent as a window manager sends one (whose
// place a toolkit takes as it is, without asking the server). Errors (a window that went) are
// absorbed. Confined to one thread.

#include "Platform/FloatingWindowMover.h"
#include "Platform/X11/OwnDisplayOnDemand.h"

#include <cstdint>
#include <optional>
#include <string>

struct _XDisplay;
struct xcb_connection_t;

namespace ondrix {

class X11FloatingWindowMover final : public FloatingWindowMover
{
public:
    // Connects to `displayName` (nullopt: $DISPLAY) at the first request; without a display
    // every request returns false. `toolkit`: the connection of the toolkit that made the windows
    // (to the same display; XCB lets this object's thread use it too), open whenever the toolkit
    // is kept from hearing or let hear again; null: the toolkit hears every move. A window the
    // toolkit does not hear of when the mover ends stays so: the mover's windows end with it, and
    // the toolkit's connection may be closed already.
    explicit X11FloatingWindowMover(std::optional<std::string> displayName = std::nullopt,
                                    xcb_connection_t *toolkit = nullptr);
    ~X11FloatingWindowMover() override;

    X11FloatingWindowMover(const X11FloatingWindowMover &) = delete;
    X11FloatingWindowMover &operator=(const X11FloatingWindowMover &) = delete;

    bool declareFrameless(WindowID window) override;
    bool moveAbove(WindowID window, int x, int y) override;
    bool setToolkitHears(WindowID window, bool hears) override;
    std::optional<std::pair<int, int>> pointer() override;

private:
    _XDisplay *display();
    void letToolkitHear();

    OwnDisplayOnDemand m_connection;
    xcb_connection_t *const m_toolkit;
    // The window the toolkit does not hear of, and the events its connection selected on it.
    struct Unheard
    {
        WindowID window;
        std::uint32_t eventMask;
    };
    std::optional<Unheard> m_unheard;
};

} // namespace ondrix
