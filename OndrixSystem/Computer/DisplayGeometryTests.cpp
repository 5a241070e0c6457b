/*
 * Checks the screenshot sizes and both conversions with fixed numbers, without a screen. Sizes
 * come from shotSizeFor, while the conversion tests build a DisplayGeometry by hand from bounds
 * and shot size.
 */
#include "OndrixSystem/Computer/DisplayGeometry.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace ondrix;

namespace {
using Pixel = std::pair<int64_t, int64_t>;
}

TEST(DisplayGeometry, ShotSizesUnderTheCaps)
{
    struct Case
    {
        Size display;
        Size shot;
    };
    // Covers both caps, a size left alone, and degenerate sides. 2000x1000 is held by the edge
    // cap; 1512x982 by the area cap, with scale 0.880.
    const Case cases[] = {
        {{1512, 982}, {1331, 864}},
        {{1440, 900}, {1356, 848}},
        {{1920, 1080}, {1430, 804}},
        {{2000, 1000}, {1440, 720}},
        {{1080, 1920}, {804, 1430}},
        {{800, 600}, {800, 600}},
        {{0.5, 0.5}, {1, 1}},
        {{1000, 1}, {1000, 1}},
        {{0, -3}, {1, 1}},
        {{1e6, 1}, {1440, 1}}, // a side that would round to nothing keeps one pixel
        {{std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()},
         {1, 1}},
    };
    for (const Case &c : cases) {
        const Size shot = DisplayGeometry::shotSizeFor(c.display, 1440, 1150000);
        EXPECT_EQ(shot, c.shot) << c.display.width << "x" << c.display.height;
    }
}

TEST(DisplayGeometry, MapsBetweenPixelsAndPointsAsInTheWorkedExample)
{
    const DisplayGeometry geometry{1, {{0, 0}, {1512, 982}}, {1331, 864}};

    const Point middle = geometry.toScreen(665, 432);
    EXPECT_NEAR(middle.x, 755.43, 0.01);
    EXPECT_DOUBLE_EQ(middle.y, 491.0);

    // 2000 is clamped to column 1330, and 1330 * 1512 / 1331 = 1510.86; -5 becomes row 0.
    const Point clamped = geometry.toScreen(2000, -5);
    EXPECT_NEAR(clamped.x, 1510.86, 0.01);
    EXPECT_DOUBLE_EQ(clamped.y, 0);

    // 756 * 1331 / 1512 is exactly 665.5 and rounds up to 666. The next point shows that toShot
    // keeps negative results.
    EXPECT_EQ(geometry.toShot({756, 491}), Pixel(666, 432));
    EXPECT_EQ(geometry.toShot({-100, 50}), Pixel(-88, 44));
}

TEST(DisplayGeometry, SecondDisplayWithNegativeOriginRoundTrips)
{
    const DisplayGeometry geometry{2, {{1512, -98}, {1920, 1080}}, {1430, 804}};
    // The origin is added after scaling: 1512 + 960 = 2472 and -98 + 540 = 442.
    EXPECT_EQ(geometry.toScreen(715, 402), (Point{2472, 442}));
    EXPECT_EQ(geometry.toShot({2472, 442}), Pixel(715, 402));
}

TEST(DisplayGeometry, OnePastTheLastPixelIsTheLastPixel)
{
    const DisplayGeometry geometry{1, {{0, 0}, {1512, 982}}, {1331, 864}};
    EXPECT_EQ(geometry.toScreen(1331, 864), geometry.toScreen(1330, 863));
    // The mapped point must stay left of 1512, the first column outside the display.
    EXPECT_LT(geometry.toScreen(1331, 864).x, 1512);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(geometry.toScreen(nan, nan), (Point{0, 0}));
}

TEST(DisplayGeometry, ToShotRoundsHalvesAwayFromZero)
{
    // One point is one pixel here, so the arithmetic is exact.
    const DisplayGeometry geometry{1, {{0, 0}, {1000, 1000}}, {1000, 1000}};
    EXPECT_EQ(geometry.toShot({665.5, -0.5}), Pixel(666, -1));
    const double infinity = std::numeric_limits<double>::infinity();
    // Infinity gives 0, whereas a finite but huge value stops at the limit of 1e9.
    EXPECT_EQ(geometry.toShot({infinity, 1e300}), Pixel(0, 1000000000));
}
