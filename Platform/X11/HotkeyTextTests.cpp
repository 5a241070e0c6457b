#include "Platform/X11/HotkeyText.h"

#include <gtest/gtest.h>

using namespace ondrix;

namespace {

constexpr uint32_t kCommand = HotkeySpec::kCommand;
constexpr uint32_t kShift = HotkeySpec::kShift;
constexpr uint32_t kOption = HotkeySpec::kOption;
constexpr uint32_t kControl = HotkeySpec::kControl;

} // namespace

TEST(HotkeyText, NamesModifiersInTheDesktopsOrderThenTheKey)
{
    struct Case
    {
        HotkeySpec hotkey;
        const char *expected;
    };
    const Case cases[] = {
        // Every combination of the four modifiers, on Space (49).
        {{49, 0}, "Space"},
        {{49, kControl}, "Ctrl+Space"},
        {{49, kOption}, "Alt+Space"},
        {{49, kShift}, "Shift+Space"},
        {{49, kCommand}, "Super+Space"},
        {{49, kControl | kOption}, "Ctrl+Alt+Space"},
        {{49, kControl | kShift}, "Ctrl+Shift+Space"},
        {{49, kControl | kCommand}, "Ctrl+Super+Space"},
        {{49, kOption | kShift}, "Alt+Shift+Space"},
        {{49, kOption | kCommand}, "Alt+Super+Space"},
        {{49, kShift | kCommand}, "Shift+Super+Space"},
        {{49, kControl | kOption | kShift}, "Ctrl+Alt+Shift+Space"},
        {{49, kControl | kOption | kCommand}, "Ctrl+Alt+Super+Space"},
        {{49, kControl | kShift | kCommand}, "Ctrl+Shift+Super+Space"},
        {{49, kOption | kShift | kCommand}, "Alt+Shift+Super+Space"},
        {{49, kControl | kOption | kShift | kCommand}, "Ctrl+Alt+Shift+Super+Space"},
        // Bits outside the four (caps lock, the mouse buttons) add nothing.
        {{53, 1 | 1024 | 65536}, "Escape"},
        // The standard shortcuts.
        {HotkeySpec::ask, "Alt+Space"},
        {HotkeySpec::dictate, "Ctrl+Alt+Space"},
        {HotkeySpec::lookAtScreen, "Alt+Shift+Space"},
        // Keys by the desktop's names.
        {{0, kControl | kCommand}, "Ctrl+Super+A"},
        {{36, 0}, "Return"},
        {{48, kShift}, "Shift+Tab"},
        {{51, kCommand}, "Super+Backspace"},
        {{116, kControl}, "Ctrl+Page Up"},
        {{123, kOption}, "Alt+Left"},
        {{44, kControl}, "Ctrl+/"},
        {{50, kOption}, "Alt+`"},
        {{29, 0}, "0"},
        {{122, 0}, "F1"},
        {{109, kControl | kShift}, "Ctrl+Shift+F10"},
        {{72, 0}, "AudioRaiseVolume"},
        // Codes without a key here.
        {{63, kOption}, "Alt+Key63"},
        {{4294967295u, 0}, "Key4294967295"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(hotkeyText(c.hotkey), c.expected)
            << "key " << c.hotkey.keyCode << ", modifiers " << c.hotkey.modifiers;
}

TEST(HotkeyText, NamesTheLettersByTheirANSIKeyCodes)
{
    const uint32_t codes[] = {0,  11, 8,  2,  14, 3, 5,  4,  34, 38, 40, 37, 46,
                              45, 31, 35, 12, 15, 1, 17, 32, 9,  13, 7,  16, 6};
    for (size_t i = 0; i < std::size(codes); ++i)
        EXPECT_EQ(keyText(codes[i]), std::string(1, static_cast<char>('A' + i)));
}
