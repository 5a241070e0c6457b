#pragma once
// Turns positions in a screenshot the model saw (pixels, origin top-left, y down) into positions
// in the global screen frame (points, origin at the primary display's bottom-left, y up).
// Computed once per capture and travelling with it. A plain value; pure functions.

#include "OndrixCore/Screen/Geometry.h"

namespace ondrix {

struct ScreenMapping
{
    Size pixelSize;   // the image the model saw, in pixels
    Rect screenFrame; // the captured area in global coordinates (y up: maxY() is the top edge)

    ScreenMapping() = default;
    ScreenMapping(Size pixelSize, Rect screenFrame) : pixelSize(pixelSize), screenFrame(screenFrame)
    {}

    // The global point of an image position. The position is clamped into the image first, so
    // the answer always lies inside the captured area; with no usable image size (a zero or
    // negative side) every position maps to the frame's centre.
    Point screenPoint(double x, double y) const;

    // The global rectangle of an image rectangle (top-left corner and size in pixels). Both
    // corners are clamped on their own: a rectangle partly outside the image is cut to it, and
    // a negative width or height gives the mirrored rectangle.
    Rect screenRect(double x, double y, double width, double height) const;

    // The pixel size to capture an area of `points` at backing `scale`, shrunk (never enlarged)
    // so its long edge is at most `maxLongEdge`, each side rounded half away from zero.
    static Size fittedPixelSize(Size points, double scale, double maxLongEdge);

    friend bool operator==(const ScreenMapping &, const ScreenMapping &) = default;
};

} // namespace ondrix

template <> struct std::hash<ondrix::ScreenMapping>
{
    size_t operator()(const ondrix::ScreenMapping &m) const
    {
        return std::hash<ondrix::Size>{}(m.pixelSize) * 31 +
               std::hash<ondrix::Rect>{}(m.screenFrame);
    }
};
