#pragma once
// The one display the computer controller looks at and acts on, and the two conversions between
// screenshot pixels (origin at the screenshot's top left, whole numbers) and global screen points
// (y-down, origin at the top left of the main display). It also fixes the size of every
// screenshot: a display is shrunk so its long edge and pixel count stay under fixed caps. A plain
// value; thread-safe to copy and read.

#include "OndrixCore/Screen/Geometry.h"

#include <cstdint>
#include <utility>

namespace ondrix {

struct DisplayGeometry
{
    // The caps the controller applies to whole displays and zoom regions alike.
    static constexpr double kMaxLongEdge = 1440;
    static constexpr double kMaxPixels = 1150000;

    uint32_t displayID = 0;
    Rect bounds;   // the display in global points
    Size shotSize; // a full screenshot of it in pixels (whole numbers)

    // `size` shrunk (never enlarged) so its long edge is at most `maxLongEdge` and its area at
    // most `maxPixels`, each side rounded half away from zero and kept at least 1. A side below 1
    // (or not finite) counts as 1.
    static Size shotSizeFor(Size size, double maxLongEdge, double maxPixels);

    // A screenshot pixel, clamped into the screenshot, as a global point; not rounded.
    Point toScreen(double x, double y) const;

    // A global point as whole screenshot pixels, rounded half away from zero and not clamped to
    // the screenshot. Coordinates that are not finite give 0; results are limited to ±1e9.
    std::pair<int64_t, int64_t> toShot(Point point) const;

    friend bool operator==(const DisplayGeometry &, const DisplayGeometry &) = default;
};

} // namespace ondrix
