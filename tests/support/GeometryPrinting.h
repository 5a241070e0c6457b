#pragma once
// Test-only: readable GoogleTest output for points and rectangles. Header-only.

#include "OndrixCore/Screen/Geometry.h"

#include <ostream>

namespace ondrix {

inline void PrintTo(const Point &point, std::ostream *out)
{
    *out << "(" << point.x << ", " << point.y << ")";
}

inline void PrintTo(const Rect &rect, std::ostream *out)
{
    *out << "(" << rect.origin.x << ", " << rect.origin.y << ", " << rect.size.width << ", "
         << rect.size.height << ")";
}

} // namespace ondrix
