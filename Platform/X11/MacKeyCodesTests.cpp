// GoogleTest before Xlib: Xlib defines macros (None, Bool) that clash with its names.
// clang-format off
#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
// clang-format on

#include "Platform/X11/MacKeyCodes.h"

using namespace ondrix;

TEST(MacKeyCodes, MapsTheKeysTheModelNames)
{
    struct Case
    {
        uint16_t macKeyCode;
        const char *keysymName;
    };
    const Case cases[] = {
        {0, "a"},
        {8, "c"},
        {29, "0"},
        {24, "equal"},
        {36, "Return"},
        {48, "Tab"},
        {49, "space"},
        {51, "BackSpace"},
        {53, "Escape"},
        {117, "Delete"},
        {114, "Insert"},
        {122, "F1"},
        {64, "F17"},
        {90, "F20"},
        {76, "KP_Enter"},
        {89, "KP_7"},
        {126, "Up"},
        {121, "Page_Down"},
        {55, "Super_L"},
        {59, "Control_L"},
        {58, "Alt_L"},
        {56, "Shift_L"},
        {57, "Caps_Lock"},
        {72, "XF86AudioRaiseVolume"},
        {74, "XF86AudioMute"},
        {42, "backslash"},
        {50, "grave"},
    };
    for (const Case &c : cases) {
        const KeySym expected = XStringToKeysym(c.keysymName);
        ASSERT_NE(expected, NoSymbol) << c.keysymName;
        EXPECT_EQ(keysymForMacKeyCode(c.macKeyCode), expected) << c.macKeyCode;
        EXPECT_EQ(macKeyCodeForKeysym(static_cast<uint32_t>(expected)), c.macKeyCode)
            << c.keysymName;
    }
}

TEST(MacKeyCodes, KeysWithoutACounterpartHaveNone)
{
    EXPECT_FALSE(keysymForMacKeyCode(63)); // Fn
    EXPECT_FALSE(keysymForMacKeyCode(52));
    EXPECT_FALSE(keysymForMacKeyCode(500));
    EXPECT_EQ(macKeyCodeForKeysym(XK_A), 0); // a shifted letter is its key
    EXPECT_FALSE(macKeyCodeForKeysym(XK_Print));
}

TEST(MacKeyCodes, WhatShiftMakesOfAKeyIsThatKey)
{
    const struct
    {
        uint32_t shifted;
        uint16_t macKeyCode;
    } cases[] = {
        {XK_exclam, 18},     {XK_at, 19},           {XK_parenright, 29}, {XK_question, 44},
        {XK_underscore, 27}, {XK_plus, 24},         {XK_braceleft, 33},  {XK_bar, 42},
        {XK_colon, 41},      {XK_quotedbl, 39},     {XK_less, 43},       {XK_greater, 47},
        {XK_asciitilde, 50}, {XK_ISO_Left_Tab, 48},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(macKeyCodeForKeysym(c.shifted), c.macKeyCode) << c.shifted;
        EXPECT_EQ(macKeyCodeForKeysym(*keysymForMacKeyCode(c.macKeyCode)), c.macKeyCode);
    }
}
