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

TEST(HotkeyWarning, NamesTheProgramsOwnActionsThatShareKeys)
{
    const SharedHotkey lookAsAsk{HotkeySpec::lookAtScreen, "Ask Ondrix", "Look at my screen"};
    const struct
    {
        std::vector<HotkeySpec> refused;
        std::vector<SharedHotkey> shared;
        std::optional<std::string> said;
    } cases[] = {
        {{}, {}, std::nullopt},
        {{HotkeySpec::ask}, {}, hotkeyWarning({HotkeySpec::ask})},
        {{},
         {lookAsAsk},
         "Alt+Shift+Space is the shortcut of both \u201cAsk Ondrix\u201d and \u201cLook at my "
         "screen\u201d: only \u201cAsk Ondrix\u201d works with it. Pick different ones in "
         "Settings."},
        {{HotkeySpec::dictate},
         {lookAsAsk},
         "These shortcuts are used by another app: Ctrl+Alt+Space. Pick different ones in "
         "Settings. Alt+Shift+Space is the shortcut of both \u201cAsk Ondrix\u201d and "
         "\u201cLook at my screen\u201d: only \u201cAsk Ondrix\u201d works with it."},
    };
    for (const auto &c : cases)
        EXPECT_EQ(hotkeyWarning(c.refused, c.shared), c.said);
}
