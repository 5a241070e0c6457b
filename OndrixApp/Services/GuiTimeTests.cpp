#include "OndrixApp/Services/GuiTime.h"
#include "tests/support/QtTestEnvironment.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

using namespace ondrix;

TEST(QtGuiTime, RunsWorkInTheOrderItFallsDueAndNotWhenCancelled)
{
    QtGuiTime time;
    std::vector<int> ran;
    time.runAfter(0.05, [&] { ran.push_back(2); });
    const DelayedWork cancelled = time.runAfter(0.01, [&] { ran.push_back(99); });
    time.runAfter(0, [&] { ran.push_back(1); });
    cancelled.cancel();
    ASSERT_TRUE(qttest::processEventsUntil([&] { return ran.size() == 2; }));
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

TEST(QtGuiTime, DelaysOutsideWhatATimerCountsRunAtOnceOrWait)
{
    // Delays come from callers (a tool's duration); none may wrap around into "at once".
    QtGuiTime time;
    std::vector<std::string> ran;
    time.runAfter(1e12, [&] { ran.push_back("a very long wait"); });
    time.runAfter(std::numeric_limits<double>::infinity(), [&] { ran.push_back("forever"); });
    time.runAfter(std::nan(""), [&] { ran.push_back("not a number"); });
    time.runAfter(-5, [&] { ran.push_back("in the past"); });
    ASSERT_TRUE(qttest::processEventsUntil([&] { return ran.size() >= 2; }));
    time.runAfter(0.05, [&] { ran.push_back("soon"); });
    ASSERT_TRUE(qttest::processEventsUntil([&] { return ran.size() >= 3; }));
    EXPECT_EQ(ran, (std::vector<std::string>{"not a number", "in the past", "soon"}));
}
