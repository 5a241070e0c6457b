/*
 * Checks toolLabel in two tables: names with a fixed label, and names that go through the general
 * rule. Each row is a tool name and the exact label expected for it.
 */
#include "OndrixCore/Agent/ToolLabels.h"

#include <gtest/gtest.h>

using namespace ondrix;

// Repeats the label table as literals, so a label changed in only one of the two places fails
// here. Several names may share a label, as the click actions do.
TEST(ToolLabel, KnownNamesGetTheirFixedLabel)
{
    struct Case
    {
        const char *tool;
        const char *label;
    };
    const Case cases[] = {
        {"web_search", "Searching the web"},
        {"web_fetch", "Reading a page"},
        {"apps_search_tools", "Finding the right app action"},
        {"apps_execute_tool", "Using an app"},
        {"apps_list_connections", "Checking connected apps"},
        {"apps_connect", "Connecting an app"},
        {"capture_screen", "Looking at your screen"},
        {"point_at", "Pointing"},
        {"highlight_area", "Pointing"},
        {"remember", "Remembering"},
        {"recall", "Recalling"},
        {"create_background_task", "Starting a background task"},
        {"run_automation", "Running an automation"},
        {"bash", "Running a command"},
        {"str_replace_based_edit_tool", "Editing files"},
        {"run_applescript", "Controlling an app"},
        {"open_app", "Opening an app"},
        {"run_shortcut", "Running a Shortcut"},
        {"open_url", "Opening a link"},
        {"screenshot", "Looking at the screen"},
        {"zoom", "Looking at the screen"},
        {"left_click", "Clicking"},
        {"right_click", "Clicking"},
        {"double_click", "Clicking"},
        {"triple_click", "Clicking"},
        {"middle_click", "Clicking"},
        {"type", "Typing"},
        {"key", "Pressing keys"},
        {"hold_key", "Pressing keys"},
        {"scroll", "Scrolling"},
        {"left_click_drag", "Dragging"},
        {"left_mouse_down", "Dragging"},
        {"left_mouse_up", "Dragging"},
        {"mouse_move", "Moving the pointer"},
        {"wait", "Waiting"},
        {"cursor_position", "Checking the pointer"},
    };
    // The tool name is added to the failure message, as one assertion serves all rows.
    for (const Case &c : cases)
        EXPECT_EQ(toolLabel(c.tool), c.label) << c.tool;
}

TEST(ToolLabel, OtherNamesBecomeCapitalizedWords)
{
    struct Case
    {
        const char *tool;
        const char *label;
    };
    // The rows cover the edges: an empty name stays empty, upper-case input is lowered after the
    // first letter, doubled and leading underscores remain as spaces, and an accented first letter
    // is raised whole.
    const Case cases[] = {
        {"list_automations", "List Automations"},
        {"create_automation", "Create Automation"},
        {"Web_Search", "Web Search"}, // case differs from the table: general rule
        {"computer", "Computer"},
        {"", ""},
        {"GMAIL_SEND_EMAIL", "Gmail Send Email"},
        {"a__b", "A  B"},
        {"_lead", " Lead"},
        {"élan_vital", "Élan Vital"},
    };
    // The result is a std::string, so this compares characters, not pointers.
    for (const Case &c : cases)
        EXPECT_EQ(toolLabel(c.tool), c.label) << c.tool;
}
