#include "OndrixSystem/Computer/KeyMap.h"
#include "Platform/InputSynthesizer.h"

#include <gtest/gtest.h>

using namespace ondrix;

namespace {
constexpr uint64_t kCmd = EventFlags::command;
constexpr uint64_t kShift = EventFlags::shift;
constexpr uint64_t kCtrl = EventFlags::control;
} // namespace

TEST(KeyMap, TablesHoldTheDocumentedNumberOfNames)
{
    EXPECT_EQ(KeyMap::modifiers().size(), 14u);
    EXPECT_EQ(KeyMap::named().size(), 75u);
    EXPECT_EQ(KeyMap::letters().size(), 36u);
}

TEST(KeyMap, KeyCodesOfNames)
{
    struct Case
    {
        const char *name;
        std::optional<uint16_t> code;
    };
    const Case cases[] = {
        {"Return", 36},
        {"rEtUrN", 36},
        {"Esc", 53},
        {"delete", 51},
        {"del", 117},
        {"plus", 24},
        {"page_down", 121},
        {"F5", 96},
        {"f17", 64},
        {"f20", 90},
        {"\\", 42},
        {"`", 50},
        {"a", 0},
        {"A", 0},
        {"7", 26},
        {"kp_7", 26},
        {"KP_A", 0},
        {"kp_enter", 76},
        {"kp_", std::nullopt},
        {"kp_77", std::nullopt},
        {"é", std::nullopt},
        {"", std::nullopt},
        {"hyper", std::nullopt},
        {"shift", std::nullopt}, // a modifier is not a key name
    };
    for (const Case &c : cases)
        EXPECT_EQ(KeyMap::keyCode(c.name), c.code) << c.name;
}

TEST(KeyMap, ParsesCombos)
{
    using Combo = KeyMap::Combo;
    struct Case
    {
        const char *text;
        std::optional<Combo> combo;
    };
    const Case cases[] = {
        {"cmd+shift+a", Combo{0, kCmd | kShift, {55, 56}}},
        {"Return", Combo{36, 0, {}}},
        {"RETURN", Combo{36, 0, {}}},
        {"Esc", Combo{53, 0, {}}},
        {"ctrl++", Combo{24, kCtrl | kShift, {59}}},
        {"+", Combo{24, kShift, {}}},
        {"shift", Combo{56, kShift, {}}},
        {"cmd+", Combo{55, kCmd, {}}},
        {"cmd + c", Combo{8, kCmd, {55}}},
        {"\tcmd\t+\tc ", Combo{8, kCmd, {55}}},
        {"cmd+cmd+c", Combo{8, kCmd, {55, 55}}},
        {"alt+fn+f1", Combo{122, EventFlags::option | EventFlags::secondaryFn, {58, 63}}},
        {"cmd+shift", std::nullopt},
        {"hyper+a", std::nullopt},
        {"a+b", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"é", std::nullopt},
        {"cmd+é", std::nullopt},
        {"cmd\n+c", std::nullopt}, // line breaks are not trimmed
    };
    for (const Case &c : cases)
        EXPECT_EQ(KeyMap::parse(c.text), c.combo) << c.text;
}

TEST(KeyMap, ModifierFlagsOfATextIgnoreUnknownWords)
{
    EXPECT_EQ(KeyMap::modifierFlags(std::nullopt), 0u);
    EXPECT_EQ(KeyMap::modifierFlags(""), 0u);
    EXPECT_EQ(KeyMap::modifierFlags("Cmd, Shift"), kCmd | kShift);
    EXPECT_EQ(KeyMap::modifierFlags("cmd banana"), kCmd);
    EXPECT_EQ(KeyMap::modifierFlags("ctrl+ALT,,opt"), kCtrl | EventFlags::option);
    EXPECT_EQ(KeyMap::modifierFlags("a"), 0u);
}
