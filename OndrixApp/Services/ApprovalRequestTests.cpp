/*
 * Checks the three texts an approval card derives from a request: its title, headline and details.
 * Each test walks a table of cases, builds a request for each through requestFor and compares one
 * derived text with the expected one. Between cases only the tool name, the input and a fresh id
 * differ. The requests carry no continuation, so nothing here suspends or resumes a coroutine.
 */
#include "OndrixApp/Services/ApprovalRequest.h"

#include <gtest/gtest.h>

using namespace ondrix;

namespace {

// Leaves the risk at sideEffect and the note, task and continuation empty. The default input is an
// empty object, so the title cases need not supply one.
ApprovalRequest requestFor(std::string toolName, JSONValue input = JSONValue::object({}))
{
    ApprovalRequest request;
    request.id = UUID::random();
    request.toolName = std::move(toolName);
    request.input = std::move(input);
    return request;
}

using Pairs = std::vector<std::pair<std::string, std::string>>;

} // namespace

TEST(ApprovalRequest, TitleNamesTheWellKnownToolsAndSpellsOutTheOthers)
{
    // The last four rows have no fixed title: underscores become spaces, the first letter is
    // raised and the rest lowered, as GMAIL_SEND_EMAIL shows. In élan_vital the first letter takes
    // more than one byte in UTF-8, so raising a single byte would not give "Élan vital".
    const struct
    {
        std::string tool;
        std::string title;
    } cases[] = {
        {"computer", "Control your mouse and keyboard"},
        {"bash", "Run a terminal command"},
        {"str_replace_based_edit_tool", "Change a file"},
        {"run_applescript", "Control an app"},
        {"run_shortcut", "Run a Shortcut"},
        {"create_automation", "Save an automation"},
        {"apps_execute_tool", "Apps execute tool"},
        {"send_email", "Send email"},
        {"GMAIL_SEND_EMAIL", "Gmail send email"},
        {"élan_vital", "Élan vital"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(requestFor(c.tool).title(), c.title) << c.tool;
}

TEST(ApprovalRequest, HeadlineShowsTheCommandScriptOrEditedPath)
{
    // A command that is missing or not text gives no headline instead of failing. For the edit
    // tool, "edit" stands in for a missing command and an empty text for a missing path, hence the
    // trailing space in "view ". The last row shows that a "command" member alone is not enough:
    // the tool must be one that has a headline.
    const struct
    {
        std::string tool;
        JSONValue input;
        std::optional<std::string> headline;
    } cases[] = {
        {"bash", JSONValue::object({{"command", "rm -rf build"}}), "rm -rf build"},
        {"bash", JSONValue::object({{"command", 3}}), std::nullopt},
        {"bash", JSONValue::object({{"restart", true}}), std::nullopt},
        {"run_applescript", JSONValue::object({{"script", "tell app \"Mail\""}}),
         "tell app \"Mail\""},
        {"run_applescript", JSONValue("not an object"), std::nullopt},
        {"str_replace_based_edit_tool",
         JSONValue::object({{"command", "create"}, {"path", "/tmp/a.txt"}}), "create /tmp/a.txt"},
        {"str_replace_based_edit_tool", JSONValue::object({{"path", "/tmp/a.txt"}}),
         "edit /tmp/a.txt"},
        {"str_replace_based_edit_tool", JSONValue::object({{"command", "view"}}), "view "},
        {"computer", JSONValue::object({{"action", "left_click"}}),
         "Ondrix will click and type on your screen for this task. Press Esc any time to stop."},
        {"apps_execute_tool", JSONValue::object({{"command", "x"}}), std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(requestFor(c.tool, c.input).headline(), c.headline)
            << c.tool << " " << c.input.jsonString();
}

TEST(ApprovalRequest, DetailsPutThePreferredKeysFirstAndWriteOtherValuesAsJSON)
{
    // The pairs are compared as a sequence, so their order counts: "to" and "body" lead, then
    // "alpha" and "zeta" by name. Nested values are expected through jsonString(true), which keeps
    // the pretty layout itself out of this test. A text member appears without quotes, but a bare
    // text input is not an object and keeps them as compact JSON.
    const struct
    {
        const char *name;
        JSONValue input;
        Pairs details;
    } cases[] = {
        {"preferred keys first, the rest ascending",
         JSONValue::object({{"zeta", "z"}, {"body", "Hello"}, {"alpha", "a"}, {"to", "ann@x.org"}}),
         {{"to", "ann@x.org"}, {"body", "Hello"}, {"alpha", "a"}, {"zeta", "z"}}},
        {"the preferred list's own order",
         JSONValue::object({{"end", "5pm"},
                            {"start", "4pm"},
                            {"subject", "Sync"},
                            {"recipient_email", "b@x.org"},
                            {"cc", "c@x.org"}}),
         {{"recipient_email", "b@x.org"},
          {"cc", "c@x.org"},
          {"subject", "Sync"},
          {"start", "4pm"},
          {"end", "5pm"}}},
        {"numbers, objects and arrays as pretty JSON",
         JSONValue::object({{"count", 3},
                            {"options", JSONValue::object({{"b", 1}, {"a", "x/y"}})},
                            {"ids", JSONValue::array({1, 2})}}),
         {{"count", "3"},
          {"ids", JSONValue::array({1, 2}).jsonString(true)},
          {"options", JSONValue::object({{"b", 1}, {"a", "x/y"}}).jsonString(true)}}},
        {"an input that is not an object", JSONValue::array({"a", 1}), {{"input", "[\"a\",1]"}}},
        {"a text input", JSONValue("just text"), {{"input", "\"just text\""}}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(requestFor("apps_execute_tool", c.input).details(), c.details) << c.name;
}
