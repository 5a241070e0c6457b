#include "OndrixCore/Screen/ScreenMapping.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace ondrix {
namespace {

// 1000 x 500 pixels of a 2000 x 1000 point area at the global origin.
const ScreenMapping kHalfScale{Size{1000, 500}, Rect(0, 0, 2000, 1000)};
// A display to the right of and above the primary one, captured at 1:1.
const ScreenMapping kOffset{Size{800, 600}, Rect(1440, 300, 800, 600)};

TEST(ScreenMapping, MapsImagePointsToGlobalPointsWithYFlippedAndClamped)
{
    struct Case
    {
        const char *name;
        ScreenMapping mapping;
        double x, y;
        Point expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"top-left corner", kHalfScale, 0, 0, {0, 1000}},
        {"bottom-right corner", kHalfScale, 1000, 500, {2000, 0}},
        {"inside", kHalfScale, 250, 100, {500, 800}},
        {"both clamped", kHalfScale, -50, 9999, {0, 0}},
        {"clamped right, top", kHalfScale, 5000, -1, {2000, 1000}},
        {"offset frame", kOffset, 100, 100, {1540, 800}},
        {"offset frame bottom", kOffset, 0, 600, {1440, 300}},
        {"zero image gives centre",
         ScreenMapping{Size{0, 0}, Rect(0, 0, 2000, 1000)},
         10,
         10,
         {1000, 500}},
        {"zero height gives centre",
         ScreenMapping{Size{100, 0}, Rect(100, 100, 50, 20)},
         3,
         4,
         {125, 110}},
        {"negative size gives centre",
         ScreenMapping{Size{-5, 10}, Rect(0, 0, 10, 10)},
         3,
         4,
         {5, 5}},
        {"not a number lands on the edge", kHalfScale, nan, nan, {0, 1000}},
    };
    for (const auto &c : cases) {
        const Point p = c.mapping.screenPoint(c.x, c.y);
        EXPECT_DOUBLE_EQ(p.x, c.expected.x) << c.name;
        EXPECT_DOUBLE_EQ(p.y, c.expected.y) << c.name;
    }
}

TEST(ScreenMapping, MapsImageRectanglesCutToTheImage)
{
    struct Case
    {
        const char *name;
        double x, y, width, height;
        Rect expected;
    };
    const Case cases[] = {
        {"inside", 100, 100, 200, 50, Rect(200, 700, 400, 100)},
        {"cut at right and bottom", 900, 400, 300, 300, Rect(1800, 0, 200, 200)},
        {"negative size is the mirror", 300, 150, -200, -50, Rect(200, 700, 400, 100)},
        {"wholly outside collapses onto the edge", 2000, 100, 10, 10, Rect(2000, 780, 0, 20)},
    };
    for (const auto &c : cases)
        EXPECT_EQ(kHalfScale.screenRect(c.x, c.y, c.width, c.height), c.expected) << c.name;
}

TEST(ScreenMapping, FitsCaptureSizeToTheLongEdgeWithoutEnlarging)
{
    struct Case
    {
        const char *name;
        Size points;
        double scale, maxLongEdge;
        Size expected;
    };
    const Case cases[] = {
        {"retina laptop", {1512, 982}, 2, 1568, {1568, 1018}},
        {"already small keeps size", {800, 600}, 1, 1568, {800, 600}},
        {"exactly the maximum", {1568, 100}, 1, 1568, {1568, 100}},
        {"portrait", {1000, 2000}, 1, 1000, {500, 1000}},
        {"halves round away from zero", {4, 1}, 1, 2, {2, 1}},
        {"degenerate long edge uses the maximum as factor, limited to 1",
         {0.5, 0.25},
         1,
         1568,
         {1, 0}},
        {"empty area", {0, 0}, 2, 1568, {0, 0}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ScreenMapping::fittedPixelSize(c.points, c.scale, c.maxLongEdge), c.expected)
            << c.name;
}

TEST(ScreenMapping, EqualMappingsHashAlike)
{
    const ScreenMapping copy{Size{1000, 500}, Rect(0, 0, 2000, 1000)};
    EXPECT_EQ(copy, kHalfScale);
    EXPECT_EQ(std::hash<ScreenMapping>{}(copy), std::hash<ScreenMapping>{}(kHalfScale));
    EXPECT_NE(copy, kOffset);
}

} // namespace
} // namespace ondrix
