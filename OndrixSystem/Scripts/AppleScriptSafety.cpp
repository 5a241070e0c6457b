#include "OndrixSystem/Scripts/AppleScriptSafety.h"

#include "OndrixCore/Foundation/Text.h"

#include <algorithm>
#include <string>
#include <vector>

namespace ondrix::AppleScriptSafety {

namespace {

bool holdsAny(const std::string &script, const std::vector<std::string_view> &entries)
{
    return std::any_of(entries.begin(), entries.end(), [&](std::string_view entry) {
        return script.find(entry) != std::string::npos;
    });
}

// The tables, lower case; an entry matches anywhere in the lower-cased script.
const std::vector<std::string_view> &irreversibleEntries()
{
    static const std::vector<std::string_view> entries = {
        "delete", "empty trash", "do shell script", "send", "shut down", "restart", "log out",
        "erase", "remove", "move to trash", "purchase", "buy", "submit", "sleep",
        // Ways to run arbitrary code from a script, which no word list can judge: a shell
        // command from JavaScript for Automation (its method name has no blanks), a Terminal
        // command, a script compiled at run time, and the Objective-C bridge with its "$"
        // shorthand.
        "doshellscript", "do script", "run script", "objc.", "$."};
    return entries;
}

const std::vector<std::string_view> &sideEffectEntries()
{
    static const std::vector<std::string_view> entries = {
        "set ", "make ", "open ", "play", "pause",
        "tell application \"system events\" to keystroke", "keystroke", "click", "activate", "quit",
        "launch", "duplicate", "move ", "close", "save", "next track", "previous track",
        "display notification", "display dialog", "say ",
        // A key press by number, and JavaScript run inside a browser page.
        "key code", "do javascript"};
    return entries;
}

const std::vector<std::string_view> &readOnlyEntries()
{
    static const std::vector<std::string_view> entries = {
        "get ",          "count ",       "exists",        "name of",   "return ",  "properties of",
        "current track", "player state", "output volume", "frontmost", "count of", "list folder"};
    return entries;
}

} // namespace

ToolRisk classify(std::string_view script)
{
    const std::string lower = lowercased(script);
    if (holdsAny(lower, irreversibleEntries()))
        return ToolRisk::irreversible;
    if (holdsAny(lower, sideEffectEntries()))
        return ToolRisk::sideEffect;
    if (holdsAny(lower, readOnlyEntries()))
        return ToolRisk::readOnly;
    return ToolRisk::sideEffect;
}

} // namespace ondrix::AppleScriptSafety
