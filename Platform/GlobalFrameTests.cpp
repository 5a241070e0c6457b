/*
 * Checks both conversions against one table: each row pairs a y-down rectangle with its y-up
 * counterpart, and the loop asserts it in both directions.
 */
#include "Platform/GlobalFrame.h"

#include <gtest/gtest.h>

using namespace ondrix;

TEST(GlobalFrame, ConvertsBetweenYDownScreensAndTheYUpFrameOfThePrimaryDisplay)
{
    // The primary display is 1920x1080 at the y-down origin (0, 0) unless a case says otherwise.
    const Rect primary(0, 0, 1920, 1080);
    const struct
    {
        const char *name;
        Rect primary;
        Rect yDown;
        // Its y is the primary's bottom edge less the rectangle's: a 1024-high display at the top
        // ends at 1024, so 1080 - 1024 = 56. In the last case the primary's bottom is 200 + 1080 =
        // 1280, giving 1280 - 1024 = 256.
        Rect yUp;
    } cases[] = {
        {"the primary display itself", primary, primary, Rect(0, 0, 1920, 1080)},
        {"a shorter display to the right, tops aligned", primary, Rect(1920, 0, 1280, 1024),
         Rect(1920, 56, 1280, 1024)},
        {"a display above the primary", primary, Rect(0, -900, 1440, 900),
         Rect(0, 1080, 1440, 900)},
        {"a display below and to the left", primary, Rect(-800, 1080, 800, 600),
         Rect(-800, -600, 800, 600)},
        {"a window inside the primary display", primary, Rect(100, 200, 300, 400),
         Rect(100, 480, 300, 400)},
        {"a primary display away from the y-down origin", Rect(1280, 200, 1920, 1080),
         Rect(0, 0, 1280, 1024), Rect(-1280, 256, 1280, 1024)},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(yUpFromYDown(c.yDown, c.primary), c.yUp) << c.name;
        EXPECT_EQ(yDownFromYUp(c.yUp, c.primary), c.yDown) << c.name;
    }
}
