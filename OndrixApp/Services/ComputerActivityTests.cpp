/*
 * Pins the label of each action, the stop hint built on it, and the flip of y into the bottom-left
 * frame.
 */
#include "OndrixApp/Services/ComputerActivity.h"

#include <gtest/gtest.h>

using namespace ondrix;

TEST(ComputerActivity, LabelsEachReportedActionAndTellsHowToStop)
{
    // The last three rows take the fallback: an unlisted action, a listed one in another case, and
    // an empty name.
    const std::pair<const char *, const char *> cases[] = {
        {"click", "Clicking"},   {"type", "Typing"},   {"key", "Pressing keys"},
        {"scroll", "Scrolling"}, {"drag", "Dragging"}, {"move", "Working"},
        {"Click", "Working"},    {"", "Working"},
    };
    for (const auto &[action, label] : cases) {
        SCOPED_TRACE(action);
        EXPECT_EQ(ComputerActivity::label(action), label);
    }
    EXPECT_EQ(ComputerActivity::bubble("key"), "Pressing keys… (Esc to stop)");
}

TEST(ComputerActivity, PointsFromTheBottomOfTheFirstScreen)
{
    // 100 points below the top of a 900-point screen is 900 - 100 = 800 above its bottom.
    EXPECT_EQ(ComputerActivity::companionPoint({100, 100}, 900), (Point{100, 800}));
    // Without a screen the height counts as 0.
    EXPECT_EQ(ComputerActivity::companionPoint({100, 100}, 0), (Point{100, -100}));
}
