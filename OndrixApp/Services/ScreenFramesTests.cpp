#include "OndrixApp/Services/ScreenFrames.h"
#include "tests/support/GeometryPrinting.h"

#include <gtest/gtest.h>

using namespace ondrix;

namespace {

struct Conversion
{
    const char *name;
    QRectF primary; // in Qt
    QRectF qt;      // a rectangle in Qt
    Rect global;    // the same rectangle, y up
};

// The primary screen need not sit at the X root's origin: a second screen may be left of or
// above it.
const Conversion kConversions[] = {
    {"origin of a 1920x1080 primary",
     {0, 0, 1920, 1080},
     {956, 542, 360, 150},
     {956, 388, 360, 150}},
    {"ring overlay", {0, 0, 1920, 1080}, {472, 652, 56, 56}, {472, 372, 56, 56}},
    {"whole primary", {0, 0, 1920, 1080}, {0, 0, 1920, 1080}, {0, 0, 1920, 1080}},
    {"primary right of another screen",
     {1280, 0, 1920, 1080},
     {1280, 0, 100, 50},
     {0, 1030, 100, 50}},
    {"primary below another screen", {0, 900, 1440, 900}, {10, 0, 20, 30}, {10, 1770, 20, 30}},
    {"left of the primary", {1280, 0, 1920, 1080}, {0, 100, 1280, 800}, {-1280, 180, 1280, 800}},
};

} // namespace

TEST(ScreenFrames, ConvertsRectanglesThroughTheirBottomEdge)
{
    for (const Conversion &c : kConversions) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(globalRectFromQt(c.qt, c.primary), c.global);
        EXPECT_EQ(qtRectFromGlobal(c.global, c.primary), c.qt);
    }
}

TEST(ScreenFrames, ConvertsPointsWithTheirTopEdgeAtTheBottom)
{
    const QRectF primary(0, 0, 1920, 1080);
    EXPECT_EQ(globalPointFromQt(QPointF(960, 540), primary), (Point{960, 540}));
    EXPECT_EQ(globalPointFromQt(QPointF(0, 0), primary), (Point{0, 1080}));
    EXPECT_EQ(qtPointFromGlobal(Point{500, 400}, primary), QPointF(500, 680));
}
