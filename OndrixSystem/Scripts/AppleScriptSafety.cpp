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
        "delete", "empty trash", "do shell script", "send",     "shut down", "restart", "log out",
        "erase",  "remove",      "move to trash",   "purchase", "buy",       "submit",  "sleep"};
    return entries;
}

const std::vector<std::string_view> &sideEffectEntries()
{
    static const std::vector<std::string_view> entries = {
        "set ", "make ", "open ", "play", "pause",
        "tell application \"system events\" to keystroke", "keystroke", "click", "activate", "quit",
        "launch", "duplicate", "move ", "close", "save", "next track", "previous track",
        "display notification", "display dialog", "say ",
        // A key press by number, JavaScript run inside a browser page, text typed into a terminal
        // session, a file opened for writing, an accessibility action (a button pressed) and a
        // network volume mounted.
        "key code", "do javascript", "write text", "with write permission", "perform action",
        "mount volume"};
    return entries;
}

const std::vector<std::string_view> &readOnlyEntries()
{
    static const std::vector<std::string_view> entries = {
        "get ",          "count ",       "exists",        "name of",   "return ",  "properties of",
        "current track", "player state", "output volume", "frontmost", "count of", "list folder"};
    return entries;
}

// The script as the compiler reads it: a "¬" at the end of a line joins the next line to it, and
// a run of blanks and tabs is one blank, so "do  shell ¬\n  script" reads "do shell script".
// `lower` is already lower case.
std::string asCompiled(const std::string &lower)
{
    static constexpr std::string_view kContinuation = "\u00AC";
    std::string read;
    read.reserve(lower.size());
    auto blank = [&] {
        if (read.empty() || read.back() != ' ')
            read.push_back(' ');
    };
    for (size_t i = 0; i < lower.size();) {
        const char c = lower[i];
        if (c == ' ' || c == '\t') {
            blank();
            ++i;
            continue;
        }
        if (lower.compare(i, kContinuation.size(), kContinuation) == 0) {
            size_t after = i + kContinuation.size();
            while (after < lower.size() && (lower[after] == ' ' || lower[after] == '\t'))
                ++after;
            const bool crlf = lower.compare(after, 2, "\r\n") == 0;
            if (crlf || (after < lower.size() && (lower[after] == '\n' || lower[after] == '\r'))) {
                blank();
                i = after + (crlf ? 2 : 1);
                continue;
            }
        }
        read.push_back(c);
        ++i;
    }
    return read;
}

// Only the letters and digits of `text`: a name a script builds from pieces ("do" + "Shell" +
// "Script", ['do', 'Script'].join('')) or reaches by subscript (app['doShellScript']) reads as
// one word.
std::string lettersAndDigits(const std::string &text)
{
    std::string kept;
    std::copy_if(text.begin(), text.end(), std::back_inserter(kept),
                 [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
    return kept;
}

// `text` without quotes, blanks, line breaks, "+", "," and "]", with "[" read as ".": the member
// a JavaScript expression reaches, however it spells the access ($['NSTask'] is $.NSTask).
std::string memberPath(const std::string &text)
{
    std::string kept;
    for (const char c : text) {
        if (c == '[')
            kept.push_back('.');
        else if (std::string_view("\"'`+,]\\ \t\n\r\v\f").find(c) == std::string_view::npos)
            kept.push_back(c);
    }
    return kept;
}

// A raw Apple event or class code, «event sysoexec» or its plain spelling <<event sysoexec>>:
// it can name any command at all, so its words say nothing.
bool usesRawCode(const std::string &read)
{
    if (read.find("\u00AB") != std::string::npos)
        return true;
    for (size_t at = read.find("<<"); at != std::string::npos; at = read.find("<<", at + 2)) {
        size_t next = at + 2;
        if (next < read.size() && read[next] == ' ')
            ++next;
        if (next < read.size() && read[next] >= 'a' && read[next] <= 'z')
            return true;
    }
    return false;
}

// Whether JavaScript for Automation asks Terminal for anything: Application('Terminal'),
// Application('com.apple.Terminal'), or the name built from pieces.
bool addressesTerminal(const std::string &path)
{
    static constexpr std::string_view kCall = "application(";
    for (size_t at = path.find(kCall); at != std::string::npos; at = path.find(kCall, at + 1)) {
        const size_t open = at + kCall.size();
        const size_t close = path.find(')', open);
        if (path.substr(open, close == std::string::npos ? std::string::npos : close - open)
                .find("terminal") != std::string::npos)
            return true;
    }
    return false;
}

// Ways to run any code at all, which no word list can judge: a shell command (also from
// JavaScript for Automation, by any spelling of the method), a Terminal command, a script loaded
// or compiled at run time, raw event codes, and the Objective-C bridges of both languages with
// the classes and methods that run programs or write files.
bool runsAnyCode(const std::string &read)
{
    static const std::vector<std::string_view> phrases = {
        "do script", "run script", "load script", "store script", "use framework",
        "current application's", "current application\u2019s", "class \"ns",
        // Bridged names, which are written without blanks.
        "nstask", "nsapplescript", "nsworkspace", "nsfilemanager", "writetofile", "writetourl",
        "removeitemat", "trashitemat"};
    // Names that only a shell or a terminal command goes by, however the script spells them.
    static const std::vector<std::string_view> shellNames = {"doshell", "shellscript", "doscript"};
    if (holdsAny(read, phrases) || usesRawCode(read) ||
        holdsAny(lettersAndDigits(read), shellNames))
        return true;
    const std::string path = memberPath(read);
    return path.find("$.") != std::string::npos || path.find("objc.") != std::string::npos ||
           addressesTerminal(path);
}

// A browser's "execute <tab> javascript <code>".
bool executesJavaScript(const std::string &read)
{
    const size_t execute = read.find("execute");
    return execute != std::string::npos && read.find("javascript", execute) != std::string::npos;
}

ToolRisk byTables(const std::string &lower)
{
    if (holdsAny(lower, irreversibleEntries()))
        return ToolRisk::irreversible;
    if (holdsAny(lower, sideEffectEntries()))
        return ToolRisk::sideEffect;
    if (holdsAny(lower, readOnlyEntries()))
        return ToolRisk::readOnly;
    return ToolRisk::sideEffect;
}

} // namespace

ToolRisk classify(std::string_view script)
{
    const std::string written = lowercased(script);
    const std::string read = asCompiled(written);
    if (runsAnyCode(read))
        return ToolRisk::irreversible;
    // The tables judge the script both as written and as compiled, and the graver answer counts:
    // joining lines and blanks finds more changes, and never makes a script read-only that was
    // not read-only as written.
    const ToolRisk risk = std::max(byTables(written), byTables(read));
    if (risk == ToolRisk::readOnly && executesJavaScript(read))
        return ToolRisk::sideEffect;
    return risk;
}

} // namespace ondrix::AppleScriptSafety
