#pragma once
// The desktop seen and driven through X11: root-window pictures with the pointer drawn in
// (XFixes), displays from XRandR monitors, synthesized input through XTest. Pictures leave out
// this process's own windows (those whose _NET_WM_PID is ours) when the server offers Composite
// and SHAPE: on connecting, the root's children are redirected automatically (create the object
// before the application maps a window), and each capture briefly empties our windows' shapes
// under a server grab. Without those extensions our windows stay in the picture. It holds its own
// display connection (no toolkit), so it works from any worker thread. Thread-safe: calls are
// serialized on the connection.
//
// Pictures are read through shared memory (MIT-SHM) when the server runs on this machine and
// offers it: the server copies the pixels into a segment kept for the next pictures. Otherwise,
// or once that fails, they come over the connection.
//
// Frames: global points are y-down with their origin at the main monitor's top-left corner (the
// primary monitor, else the first); this class converts to and from root coordinates.
// Keys: the Command key and flag press Control, so "cmd+c" copies; text is typed character by
// character, and a character the keyboard map lacks is bound to a spare key code for as long as
// the object lives (the map is restored when it is destroyed).

#include "OndrixCore/Foundation/Mutex.h"
#include "Platform/InputSynthesizer.h"
#include "Platform/ScreenCapturer.h"

#include <memory>
#include <optional>
#include <string>

namespace ondrix {

class X11Desktop final : public ScreenCapturer, public InputSynthesizer
{
public:
    // Connects to `displayName` (nullopt: $DISPLAY). Never throws: without a display (for
    // example on Wayland without X) nothing can be seen or controlled.
    explicit X11Desktop(std::optional<std::string> displayName = std::nullopt);
    // Releases keys and buttons still held, restores the keyboard map, closes the connection.
    ~X11Desktop() override;

    X11Desktop(const X11Desktop &) = delete;
    X11Desktop &operator=(const X11Desktop &) = delete;

    // Whether the display connection is open.
    bool isConnected() const;

    // A successful capture of one root pixel.
    bool canSee() override;
    std::vector<DisplayInfo> displays() override;
    uint64_t layoutGeneration() override;
    RGBImage capture(uint32_t displayID, Rect region) override;
    void captureInto(uint32_t displayID, Rect region, RGBImage &into) override;
    // Whether pictures are read through shared memory (for now: a failure turns it off).
    bool readsThroughSharedMemory() const;

    // Whether the XTEST extension is present.
    bool canControl() override;
    std::optional<Point> pointerLocation() override;
    void post(const InputEvent &event) override;

private:
    struct State;
    mutable Mutex m_mutex;
    std::unique_ptr<State> m_state ONDRIX_GUARDED_BY(m_mutex);
};

} // namespace ondrix
