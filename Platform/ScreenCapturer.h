#pragma once
// What the computer controller needs of the screen: the displays and their layout, and pictures
// of a display's region. Positions are global points: y-down, origin at the top left of the main
// display. Implementations are thread-safe: any call may come from any thread.
//
// Declared here, beside their implementations, so that the platform layer depends on nothing
// above it; the controller and its tests are written against these interfaces.

#include "OndrixCore/Screen/Geometry.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ondrix {

// One display (monitor) of the desktop.
struct DisplayInfo
{
    uint32_t displayID = 0; // stable while the layout stays the same
    Rect bounds;            // in global points
    double pixelsWide = 0;  // device pixels across; equals the width where points are pixels

    friend bool operator==(const DisplayInfo &, const DisplayInfo &) = default;
};

// An 8-bit RGB picture: `width` * `height` pixels of three bytes, rows top to bottom, no padding.
struct RGBImage
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;

    const uint8_t *pixel(int x, int y) const
    {
        return pixels.data() + (std::size_t(y) * width + x) * 3;
    }
    uint8_t *pixel(int x, int y) { return pixels.data() + (std::size_t(y) * width + x) * 3; }
};

class ScreenCapturer
{
public:
    virtual ~ScreenCapturer() = default;

    // Whether pictures of the screen can be taken now. Never throws; may block briefly.
    virtual bool canSee() = 0;

    // The displays, the main display first; empty when there is no desktop. Never throws.
    virtual std::vector<DisplayInfo> displays() = 0;

    // A number that changes whenever the display layout may have changed since the last call
    // (monitors added, removed, moved or resized). Never throws.
    virtual uint64_t layoutGeneration() = 0;

    // The region (in points, relative to the display's origin) of the display with that id, or
    // of the main display when none has it, at device resolution, the pointer drawn in.
    // Throws Error when no picture can be taken.
    virtual RGBImage capture(uint32_t displayID, Rect region) = 0;

    // capture() into `into`, whose memory is used again where it is large enough: a caller that
    // takes pictures over and over keeps one RGBImage and spares the system handing out (and
    // faulting in) megabytes of fresh memory for each. Implementations that can fill in place
    // override it.
    virtual void captureInto(uint32_t displayID, Rect region, RGBImage &into)
    {
        into = capture(displayID, region);
    }
};

} // namespace ondrix
