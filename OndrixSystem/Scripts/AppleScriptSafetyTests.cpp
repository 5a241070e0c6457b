#include "OndrixSystem/Scripts/AppleScriptTool.h"

#include <gtest/gtest.h>

namespace ondrix {

namespace {

TEST(AppleScriptSafety, SortsScriptsByWhatTheyMayChange)
{
    struct Case
    {
        const char *script;
        const char *language; // nullptr: not given
        ToolRisk risk;
    };
    const Case cases[] = {
        // Reads alone are read-only; any change outranks them.
        {"tell application \"Music\" to get name of current track", nullptr, ToolRisk::readOnly},
        {"tell application \"Music\" to get name of current track\nset sound volume to 40", nullptr,
         ToolRisk::sideEffect},
        {"tell application \"Finder\" to delete file \"a.txt\" of desktop", nullptr,
         ToolRisk::irreversible},
        {"display dialog \"Hello\"", nullptr, ToolRisk::sideEffect},
        // Nothing known: not read-only.
        {"", nullptr, ToolRisk::sideEffect},
        {"2 + 2", nullptr, ToolRisk::sideEffect},
        // Case does not matter; words inside longer words count.
        {"TELL APPLICATION \"SYSTEM EVENTS\" TO KEYSTROKE \"A\"", nullptr, ToolRisk::sideEffect},
        {"Do Shell Script \"ls\"", nullptr, ToolRisk::irreversible},
        {"tell application \"Mail\" to get sender of message 1 of inbox", nullptr,
         ToolRisk::irreversible},
        // Ways to run any code at all.
        {"const app = Application.currentApplication(); app.includeStandardAdditions = true;\n"
         "app.doShellScript(\"rm -rf ~\"); return 1",
         "javascript", ToolRisk::irreversible},
        {"tell application \"Terminal\" to do script \"rm -rf ~\"", nullptr,
         ToolRisk::irreversible},
        {"return run script \"1 + 1\"", nullptr, ToolRisk::irreversible},
        {"ObjC.import(\"Foundation\"); return 1", "javascript", ToolRisk::irreversible},
        {"return $.NSProcessInfo.processInfo.hostName", "javascript", ToolRisk::irreversible},
        // Key presses by number and JavaScript inside a browser page change things.
        {"tell application \"System Events\" to key code 36", nullptr, ToolRisk::sideEffect},
        {"tell application \"Safari\" to do javascript \"history.back()\" in document 1", nullptr,
         ToolRisk::sideEffect},
        // JavaScript changes things by assignment, which no word shows: never read-only. The
        // same text as AppleScript goes by its words.
        {"return Application(\"Music\").playerState()", "javascript", ToolRisk::sideEffect},
        {"Application(\"Music\").soundVolume = 0; return 1", "javascript", ToolRisk::sideEffect},
        {"Application(\"Music\").soundVolume = 0; return 1", "JavaScript", ToolRisk::readOnly},
        {"Application(\"Music\").soundVolume = 0; return 1", nullptr, ToolRisk::readOnly},
    };
    const AppleScriptTool tool;
    for (const auto &c : cases) {
        JSONValue input = JSONValue::object({{"script", c.script}});
        if (c.language)
            input.set("language", c.language);
        EXPECT_EQ(toString(tool.riskFor(input)), toString(c.risk))
            << c.script << " / " << (c.language ? c.language : "-");
    }
    EXPECT_EQ(toString(tool.riskFor(JSONValue::object({{"script", 5}}))), "sideEffect");
}

} // namespace
} // namespace ondrix
