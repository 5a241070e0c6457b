/*
 * Checks mode equality and the automatic reset of show(). A virtual clock moves only through
 * advance(), so the delays are exact and cost no real time.
 */
#include "OndrixApp/Models/Companion/CompanionState.h"
#include "tests/support/VirtualGuiTime.h"

#include <gtest/gtest.h>

using namespace ondrix;

TEST(CompanionMode, WorkingModesAreEqualOnlyWithEqualLabels)
{
    EXPECT_EQ(CompanionMode::working("Typing"), CompanionMode::working("Typing"));
    EXPECT_NE(CompanionMode::working("Typing"), CompanionMode::working("Clicking"));
    // The kind decides before the label does: an empty label does not turn working into idle.
    EXPECT_NE(CompanionMode::working(""), CompanionMode::idle());
    EXPECT_EQ(CompanionMode::done(), CompanionMode::done());
}

TEST(CompanionState, AnAutomaticResetGoesToIdleAtItsTimeWhateverWasWrittenMeanwhile)
{
    test::VirtualGuiTime time;
    CompanionState state(time);
    state.show(CompanionMode::done(), "Copied", 1.5);
    time.advance(1.4);
    EXPECT_EQ(state.mode(), CompanionMode::done());
    EXPECT_EQ(state.bubble(), "Copied");
    // A direct write does not cancel the reset.
    state.setMode(CompanionMode::working("Typing"));
    state.setBubble("Typing the address");
    // 1.4 + 0.1 reaches the 1.5 s counted from show(); the direct writes in between did not
    // restart the delay.
    time.advance(0.1);
    EXPECT_EQ(state.mode(), CompanionMode::idle());
    EXPECT_EQ(state.bubble(), "");
}

TEST(CompanionState, AShowWithoutDelayCancelsThePendingReset)
{
    test::VirtualGuiTime time;
    CompanionState state(time);
    state.show(CompanionMode::done(), "", 1);
    time.advance(0.5);
    state.show(CompanionMode::thinking(), "Reading the page");
    // Far past the first show's reset at 1 s, which would have left idle and an empty bubble.
    time.advance(10);
    EXPECT_EQ(state.mode(), CompanionMode::thinking());
    EXPECT_EQ(state.bubble(), "Reading the page");
}
