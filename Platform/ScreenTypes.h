#pragma once
// Plain geometry values of the desktop: points, sizes and rectangles in global screen points.
// The global frame is y-down with its origin at the top left of the main display; the platform
// implementations convert to and from their own frames at their boundary. Plain values; thread-safe.

namespace ondrix {

struct ScreenPoint
{
    double x = 0;
    double y = 0;

    friend bool operator==(const ScreenPoint &, const ScreenPoint &) = default;
};

struct ScreenSize
{
    double width = 0;
    double height = 0;

    friend bool operator==(const ScreenSize &, const ScreenSize &) = default;
};

struct ScreenRect
{
    ScreenPoint origin;
    ScreenSize size;

    double minX() const { return origin.x; }
    double minY() const { return origin.y; }
    double width() const { return size.width; }
    double height() const { return size.height; }

    // Half-open: the right and bottom edges belong to the next rectangle.
    bool contains(ScreenPoint point) const
    {
        return point.x >= origin.x && point.x < origin.x + size.width && point.y >= origin.y
               && point.y < origin.y + size.height;
    }

    friend bool operator==(const ScreenRect &, const ScreenRect &) = default;
};

} // namespace ondrix
