/*
 * Compares the context block character by character, and checks the prompts by their outline and
 * by phrases that must or must not appear. The block tests share one fixed instant and name their
 * zone, so the clock and zone of the machine play no part. The prompt tests search the returned
 * text as it is, with case counting.
 */
#include "OndrixCore/Agent/SystemPrompts.h"

#include <gtest/gtest.h>
#include <vector>

using namespace ondrix;

namespace {

// 1 March 2026, 08:30 UTC: 09:30 in Berlin, 14:00 in Kolkata, 03:30 in New York.
const Date kMarchFirst{1772353800.0};

} // namespace

// Comparing the whole block also shows that an empty map of extras adds no line and that nothing,
// not even a line break, follows the closing tag.
TEST(SystemPrompts, PreambleMatchesTheWorkedExample)
{
    EXPECT_EQ(SystemPrompts::contextPreamble(kMarchFirst, "Europe/Berlin", "en_GB",
                                             std::string("Safari"), {}),
              "<context>\n"
              "Current time: Sunday, 1 March 2026, 09:30 (Europe/Berlin)\n"
              "Locale: en_GB\n"
              "Frontmost app: Safari\n"
              "</context>");
}

// One instant in three zones: 08:30 UTC plus 5:30 gives 14:00, minus 5 gives 03:30 (New York is
// still on winter time on 1 March) and plus 14 gives 22:30, so the date stays the same in each
// case. The locale may change its own line and nothing else.
TEST(SystemPrompts, PreambleShowsTheGivenZoneWithEnglishNamesWhateverTheLocale)
{
    struct Case
    {
        const char *zone;
        const char *locale;
        const char *timeLine;
    };
    const Case cases[] = {
        {"Asia/Kolkata", "de_DE", "Current time: Sunday, 1 March 2026, 14:00 (Asia/Kolkata)"},
        {"America/New_York", "fr_FR",
         "Current time: Sunday, 1 March 2026, 03:30 (America/New_York)"},
        {"Pacific/Kiritimati", "ja_JP",
         "Current time: Sunday, 1 March 2026, 22:30 (Pacific/Kiritimati)"},
    };
    for (const Case &c : cases) {
        const std::string text =
            SystemPrompts::contextPreamble(kMarchFirst, c.zone, c.locale, std::nullopt, {});
        EXPECT_EQ(text, std::string("<context>\n") + c.timeLine + "\nLocale: " + c.locale +
                            "\n</context>")
            << c.zone;
    }
}

// An app name that is present but empty is treated like an absent one. The extras are handed over
// with zeta first, and std::map puts alpha before it.
TEST(SystemPrompts, PreambleLeavesOutAnEmptyAppAndSortsExtrasByKey)
{
    const std::string text =
        SystemPrompts::contextPreamble(kMarchFirst, "Europe/Berlin", "en_GB", std::string(),
                                       {{"zeta", "last"}, {"alpha", "first"}});
    EXPECT_EQ(text, "<context>\n"
                    "Current time: Sunday, 1 March 2026, 09:30 (Europe/Berlin)\n"
                    "Locale: en_GB\n"
                    "alpha: first\n"
                    "zeta: last\n"
                    "</context>");
}

TEST(SystemPrompts, BackgroundIsTheCompanionPromptWithOneMoreParagraph)
{
    const std::string &companion = SystemPrompts::companion();
    const std::string &background = SystemPrompts::background();
    // ASSERT rather than EXPECT: the substr below throws std::out_of_range when background is
    // shorter than companion, and a failure here ends the test first.
    ASSERT_EQ(background.substr(0, companion.size()), companion);
    EXPECT_EQ(background.substr(companion.size()),
              "\n\nYou are running as a background task. The user is not watching, so work "
              "autonomously to completion without asking follow-up questions: make reasonable "
              "assumptions and state them. Screen and mouse/keyboard tools are unavailable (use "
              "links, apps and the terminal instead). Finish with a well-structured final report "
              "in Markdown that stands on its own.");
}

TEST(SystemPrompts, CompanionHasItsShapeAndNamesEveryToolExactly)
{
    const std::string &text = SystemPrompts::companion();
    // Five sections, one empty line between each two, in this order.
    std::vector<size_t> breaks;
    // The search resumes two characters on, past the pair just found, so three line breaks in a
    // row count as one; the check for a triple below catches those.
    for (size_t at = text.find("\n\n"); at != std::string::npos; at = text.find("\n\n", at + 2))
        breaks.push_back(at);
    // Has to end the test on a mismatch, because the loop over breaks indexes the four entries of
    // sectionStarts and a fifth break would read past them.
    ASSERT_EQ(breaks.size(), 4u);
    EXPECT_EQ(text.find("\n\n\n"), std::string::npos);
    // rfind with position 0 can only match at the very start, which makes this a starts-with test.
    EXPECT_EQ(text.rfind("You are Ondrix, an AI companion that lives next to the user's cursor on "
                         "their Linux desktop (X11).",
                         0),
              0u);
    const char *sectionStarts[] = {
        "\n\nWhat you can do:\n",
        ("\n\nOperating the computer — you can do almost anything the user could do themselves. "
         "Pick the most reliable route:\n"),
        "\n\nCoding (\"vibecoding\") — you are a capable software engineer",
        "\n\nJudgment:\n",
    };
    // find gives the first occurrence, so a heading must stand at its own break and nowhere
    // earlier.
    for (size_t i = 0; i < breaks.size(); ++i)
        EXPECT_EQ(text.find(sectionStarts[i]), breaks[i]) << sectionStarts[i];
    for (const char *tool : {"web_search",
                             "web_fetch",
                             "capture_screen",
                             "point_at",
                             "highlight_area",
                             "apps_list_connections",
                             "apps_search_tools",
                             "apps_execute_tool",
                             "apps_connect",
                             "create_background_task",
                             "list_automations",
                             "run_automation",
                             "create_automation",
                             "remember",
                             "recall",
                             "open_url",
                             "open_app",
                             "run_applescript",
                             "run_shortcut",
                             "bash",
                             "str_replace_based_edit_tool"})
        EXPECT_NE(text.find(tool), std::string::npos) << tool;
    EXPECT_NE(text.find("If you don't know or can't verify something, say so rather than "
                        "guessing."),
              std::string::npos);
}

TEST(SystemPrompts, CompanionSendsTheModelThroughWhatThisDesktopHas)
{
    const std::string &text = SystemPrompts::companion();
    // The routes of a system without AppleScript: system settings through the terminal's Linux
    // tools, and the scripting tools named only to say they cannot run.
    for (const char *tool :
         {"nmcli", "pactl", "upower", "gsettings", "xdg-settings", "systemctl", "desktop entry"})
        EXPECT_NE(text.find(tool), std::string::npos) << tool;
    EXPECT_NE(text.find("run_applescript and run_shortcut cannot run on this system"),
              std::string::npos);
    // The search ignores word limits: "Machine" would fail on "Mac", while "machine" passes.
    for (const char *gone : {"Mac", "networksetup", "System Events", "key code 36", "Finder"})
        EXPECT_EQ(text.find(gone), std::string::npos) << gone;
}
