#include "OndrixApp/Services/HotkeyWarning.h"

#include <gtest/gtest.h>

using namespace ondrix;

TEST(HotkeyWarning, ListsEveryRefusedShortcutOrNothing)
{
    EXPECT_EQ(hotkeyWarning({}), std::nullopt);
    EXPECT_EQ(hotkeyWarning({HotkeySpec::ask}),
              "These shortcuts are used by another app: Alt+Space. Pick different ones in "
              "Settings.");
    EXPECT_EQ(hotkeyWarning({HotkeySpec::dictate, HotkeySpec::lookAtScreen}),
              "These shortcuts are used by another app: Ctrl+Alt+Space, Alt+Shift+Space. Pick "
              "different ones "
              "in Settings.");
}
