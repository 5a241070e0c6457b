/*
 * Sets a font's size in whole pixels, and its weight on request.
 */
#include "OndrixApp/Views/FontSize.h"

#include <algorithm>
#include <cmath>

namespace ondrix {

QFont sizedFont(QFont font, double points)
{
    // At least 1: 0.4 would round to 0.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(points))));
    return font;
}

QFont sizedFont(QFont font, double points, QFont::Weight weight)
{
    font = sizedFont(std::move(font), points);
    font.setWeight(weight);
    return font;
}

} // namespace ondrix
