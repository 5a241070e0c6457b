#pragma once
// The windows of an X11 desktop, read from the window manager's stacking list, and pictures of
// one window alone through the Composite extension: the window is redirected to a picture of its
// own for the moment of the capture, so windows lying on top of it are not in the picture. On a
// desktop with a compositing manager the whole window is read; without one, the parts hidden
// under other windows are what the X server last kept of them, since it keeps no picture of a
// hidden part.
//
// Holds its own display connection, opened at the first call (and tried again at later calls
// while no display can be reached). Thread-safe: calls are serialized on the connection.

#include "OndrixCore/Foundation/Mutex.h"
#include "Platform/WindowCapturer.h"

#include <optional>
#include <string>

struct _XDisplay;

namespace ondrix {

class X11WindowCapturer final : public WindowCapturer
{
public:
    // `displayName` nullopt: $DISPLAY.
    explicit X11WindowCapturer(std::optional<std::string> displayName = std::nullopt);
    ~X11WindowCapturer() override;

    X11WindowCapturer(const X11WindowCapturer &) = delete;
    X11WindowCapturer &operator=(const X11WindowCapturer &) = delete;

    // From _NET_CLIENT_LIST_STACKING (which lists bottom first); the title is _NET_WM_NAME.
    std::vector<WindowInfo> windowsTopFirst() override;
    RGBImage capture(uint64_t window) override;

private:
    // The connection, opened when needed.
    _XDisplay *connection() ONDRIX_REQUIRES(m_mutex);

    const std::optional<std::string> m_displayName;
    Mutex m_mutex;
    _XDisplay *m_display ONDRIX_GUARDED_BY(m_mutex) = nullptr;
};

} // namespace ondrix
