// Where the ask panel opens and how it grows, in the global y-up frame.

#include "OndrixApp/Services/AskPanelPlacement.h"
#include "tests/support/GeometryPrinting.h"

#include <gtest/gtest.h>

using namespace ondrix;

namespace {

// A 1440 × 900 screen whose working area is all of it, as in the worked example.
const PlacementScreen kLaptop{Rect(0, 0, 1440, 900), Rect(0, 0, 1440, 900)};
// A short screen, to see the top edge cap a panel that opens above the pointer.
const PlacementScreen kShort{Rect(0, 0, 1440, 300), Rect(0, 0, 1440, 300)};
// A screen smaller than the panel.
const PlacementScreen kTiny{Rect(0, 0, 400, 300), Rect(0, 0, 400, 300)};
// Two screens side by side: the primary with a 30-point panel at its top, a second one to its
// right whose working area leaves out a 40-point dock at its bottom.
const PlacementScreen kPrimary{Rect(0, 0, 1920, 1080), Rect(0, 0, 1920, 1050)};
const PlacementScreen kRight{Rect(1920, 0, 1280, 1024), Rect(1920, 40, 1280, 984)};

} // namespace

TEST(AskPanelPlacement, PlacesThePanelBesideThePointerInsideTheWorkingArea)
{
    struct Case
    {
        const char *name;
        AskPanelPlacementInput input;
        Rect expected;
    };
    const Case cases[] = {
        // Too wide to the right: it opens left of the pointer, its top 14 points under it.
        {"worked example", {{1000, 500}, {kLaptop}, {400, 300}, 200, false}, {526, 286, 460, 200}},
        {"room on the right",
         {{300, 500}, {kLaptop}, {460, 300}, 200, false},
         {314, 286, 460, 200}},
        // 30 points above the bottom: above the pointer instead.
        {"near the bottom", {{300, 30}, {kLaptop}, {460, 200}, 200, false}, {314, 44, 460, 200}},
        // Above the pointer but never past the top (less the margin).
        {"near the bottom of a short screen",
         {{300, 30}, {kShort}, {460, 200}, 250, false},
         {314, 42, 460, 250}},
        {"fitting height under the minimum",
         {{300, 800}, {kLaptop}, {460, 200}, 90, false},
         {314, 646, 460, 140}},
        {"fitting height over the maximum",
         {{300, 800}, {kLaptop}, {460, 200}, 800, false},
         {314, 266, 460, 520}},
        {"no content view",
         {{300, 800}, {kLaptop}, {460, 200}, std::nullopt, false},
         {314, 486, 460, 300}},
        // A conversation keeps the panel's height, at least 560, whatever the content asks.
        {"conversation in a compact panel",
         {{300, 800}, {kLaptop}, {460, 200}, 90, true},
         {314, 226, 460, 560}},
        {"conversation in a tall panel",
         {{300, 800}, {kLaptop}, {460, 700}, 90, true},
         {314, 86, 460, 700}},
        {"narrow panel widened",
         {{300, 500}, {kLaptop}, {300, 200}, 200, false},
         {314, 286, 460, 200}},
        {"wide panel kept", {{300, 500}, {kLaptop}, {600, 200}, 200, false}, {314, 286, 600, 200}},
        // Larger than the area: the right and top margins win.
        {"panel larger than the area",
         {{100, 150}, {kTiny}, {460, 200}, 520, false},
         {-68, -228, 460, 520}},
        // No screen at all: the fixed 1440 × 900 area.
        {"no screen", {{2000, 500}, {}, {460, 200}, 200, false}, {972, 286, 460, 200}},
        // The second screen's working area, dock and all.
        {"pointer on the second screen",
         {{3100, 100}, {kPrimary, kRight}, {460, 200}, 200, false},
         {2626, 114, 460, 200}},
        // Outside every screen: the main screen's area.
        {"pointer outside every screen",
         {{5000, 500}, {kPrimary, kRight}, {460, 200}, 200, false},
         {1452, 286, 460, 200}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AskPanelPlacement::frame(c.input), c.expected);
    }
}

TEST(AskPanelPlacement, PicksTheScreenUnderThePointerWithItsLeftAndBottomEdges)
{
    const std::vector<PlacementScreen> screens{kPrimary, kRight};
    struct Case
    {
        Point pointer;
        Rect expected;
    };
    const Case cases[] = {
        {{0, 0}, kPrimary.workingArea},
        {{1919.5, 1079.5}, kPrimary.workingArea},
        {{1920, 0}, kRight.workingArea}, // the seam belongs to the right-hand screen
        {{3199.5, 1023.5}, kRight.workingArea},
        {{3200, 500}, kPrimary.workingArea},  // right edge outside: the main screen
        {{2000, 1024}, kPrimary.workingArea}, // top edge outside
        {{-1, 500}, kPrimary.workingArea},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.pointer));
        EXPECT_EQ(AskPanelPlacement::workingArea(c.pointer, screens), c.expected);
    }
    EXPECT_EQ(AskPanelPlacement::workingArea({10, 10}, {}), Rect(0, 0, 1440, 900));
}

TEST(AskPanelPlacement, GrowsACompactPanelFromItsTopEdge)
{
    struct Case
    {
        const char *name;
        Rect panel;
        Rect area;
        std::optional<Rect> expected;
    };
    const Case cases[] = {
        {"top edge kept", {100, 600, 460, 200}, {0, 0, 1440, 900}, Rect(100, 240, 460, 560)},
        // The top stays where it was only as far as the bottom margin allows.
        {"floor at the bottom margin",
         {526, 286, 460, 200},
         {0, 0, 1440, 900},
         Rect(526, 8, 460, 560)},
        {"short area", {100, 200, 500, 140}, {0, 40, 1440, 450}, Rect(100, 48, 500, 434)},
        {"just under the threshold",
         {100, 300, 460, 499},
         {0, 0, 1440, 900},
         Rect(100, 239, 460, 560)},
        {"at the threshold", {100, 300, 460, 500}, {0, 0, 1440, 900}, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AskPanelPlacement::grown(c.panel, c.area), c.expected);
    }
}
