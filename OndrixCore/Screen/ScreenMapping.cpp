#include "OndrixCore/Screen/ScreenMapping.h"

#include <algorithm>
#include <cmath>

namespace ondrix {

namespace {

// x <= 0 gives 0 and x > limit gives limit. A NaN from the model compares false everywhere and
// would slip through a plain min/max, so it is sent to the origin like any other nonsense.
double clampInto(double value, double limit)
{
    if (!(value > 0))
        return 0;
    if (value > limit)
        return limit;
    return value;
}

} // namespace

Point ScreenMapping::screenPoint(double x, double y) const
{
    if (pixelSize.width > 0 && pixelSize.height > 0) {
        const double cx = clampInto(x, pixelSize.width);
        const double cy = clampInto(y, pixelSize.height);
        return Point{screenFrame.minX() + cx * screenFrame.size.width / pixelSize.width,
                     screenFrame.maxY() - cy * screenFrame.size.height / pixelSize.height};
    }
    return Point{screenFrame.midX(), screenFrame.midY()};
}

Rect ScreenMapping::screenRect(double x, double y, double width, double height) const
{
    const Point a = screenPoint(x, y);
    const Point b = screenPoint(x + width, y + height);
    return Rect(std::min(a.x, b.x), std::min(a.y, b.y), std::abs(a.x - b.x), std::abs(a.y - b.y));
}

Size ScreenMapping::fittedPixelSize(Size points, double scale, double maxLongEdge)
{
    const double width = points.width * scale;
    const double height = points.height * scale;
    const double longEdge = std::max(width, height);
    double factor = longEdge <= 1 ? maxLongEdge : maxLongEdge / longEdge;
    factor = std::min(factor, 1.0);
    return Size{std::round(width * factor), std::round(height * factor)};
}

} // namespace ondrix
