/*
 * Chooses the screenshot size for a display and scales points between the two. Both conversions
 * use the ratio of bounds to shotSize, so the two must describe the same display. toScreen clamps
 * its input to the picture, while toShot lets points outside it through.
 */
#include "OndrixSystem/Computer/DisplayGeometry.h"

#include <algorithm>
#include <cmath>

namespace ondrix {

Size DisplayGeometry::shotSizeFor(Size size, double maxLongEdge, double maxPixels)
{
    const auto atLeastOne = [](double value) {
        return std::isfinite(value) && value >= 1 ? value : 1.0;
    };
    const double width = atLeastOne(size.width);
    const double height = atLeastOne(size.height);
    const double longEdge = std::max(width, height);
    const double edgeScale = maxLongEdge / longEdge;
    const double pixelScale = std::sqrt(maxPixels / (width * height));
    // The tightest limit wins, and 1.0 prevents enlarging. For 2000x1000 the edge gives 0.72 and
    // the area 0.758, so the result is 1440x720.
    const double scale = std::min({1.0, edgeScale, pixelScale});
    // A very thin size could round a side to nothing; a picture keeps at least one pixel.
    return {std::max(1.0, std::round(width * scale)), std::max(1.0, std::round(height * scale))};
}

Point DisplayGeometry::toScreen(double x, double y) const
{
    const auto clampInto = [](double value, double count) {
        // With 1331 columns the last is 1330; 1331 itself would map to the display's far edge,
        // already outside it.
        const double last = std::max(0.0, count - 1);
        if (!(value > 0)) // at or below zero, and NaN
            return 0.0;
        return std::min(value, last);
    };
    const double shotX = clampInto(x, shotSize.width);
    const double shotY = clampInto(y, shotSize.height);
    return {bounds.minX() + shotX * bounds.size.width / shotSize.width,
            bounds.minY() + shotY * bounds.size.height / shotSize.height};
}

std::pair<int64_t, int64_t> DisplayGeometry::toShot(Point point) const
{
    const auto whole = [](double value) -> int64_t {
        if (!std::isfinite(value))
            return 0;
        // Clamped before the cast, since converting a double beyond the int64_t range is
        // undefined.
        return static_cast<int64_t>(std::round(std::clamp(value, -1e9, 1e9)));
    };
    const double x = (point.x - bounds.minX()) * shotSize.width / bounds.size.width;
    const double y = shotSize.height * (point.y - bounds.minY()) / bounds.size.height;
    return {whole(x), whole(y)};
}

} // namespace ondrix
