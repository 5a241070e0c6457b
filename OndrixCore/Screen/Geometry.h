#pragma once
// Plain points, sizes and rectangles in doubles. Which way y grows is up to the user of the
// value; each component states its frame. Plain values.

#include <cstddef>
#include <functional>

namespace ondrix {

struct Point
{
    double x = 0;
    double y = 0;

    friend bool operator==(const Point &, const Point &) = default;
};

struct Size
{
    double width = 0;
    double height = 0;

    friend bool operator==(const Size &, const Size &) = default;
};

struct Rect
{
    Point origin;
    Size size;

    Rect() = default;
    Rect(Point origin, Size size) : origin(origin), size(size) {}
    Rect(double x, double y, double width, double height) : origin{x, y}, size{width, height} {}

    double minX() const { return origin.x; }
    double minY() const { return origin.y; }
    double maxX() const { return origin.x + size.width; }
    double maxY() const { return origin.y + size.height; }
    double midX() const { return origin.x + size.width / 2; }
    double midY() const { return origin.y + size.height / 2; }

    friend bool operator==(const Rect &, const Rect &) = default;
};

namespace detail {
inline size_t combineHash(size_t seed, double value)
{
    return seed ^ (std::hash<double>{}(value) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}
} // namespace detail

} // namespace ondrix

template <> struct std::hash<ondrix::Size>
{
    size_t operator()(const ondrix::Size &s) const
    {
        return ondrix::detail::combineHash(std::hash<double>{}(s.width), s.height);
    }
};

template <> struct std::hash<ondrix::Rect>
{
    size_t operator()(const ondrix::Rect &r) const
    {
        size_t seed = std::hash<double>{}(r.origin.x);
        seed = ondrix::detail::combineHash(seed, r.origin.y);
        seed = ondrix::detail::combineHash(seed, r.size.width);
        return ondrix::detail::combineHash(seed, r.size.height);
    }
};
