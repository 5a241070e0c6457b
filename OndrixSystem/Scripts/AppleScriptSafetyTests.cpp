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
        // The compiler folds blanks and tabs and joins a line ended by "¬" to the next, and so
        // does the classifier; a raw event code may be any command. Each beside a reading form.
        {"tell application \"Music\" to get  name of\tcurrent track", nullptr, ToolRisk::readOnly},
        {"get name of me\ndo  shell  script \"ls\"", nullptr, ToolRisk::irreversible},
        {"get name of me\ndo\tshell\tscript \"ls\"", nullptr, ToolRisk::irreversible},
        {"get name of me\ndo shell \u00AC\n   script \"ls\"", nullptr, ToolRisk::irreversible},
        {"get name of me\ndo shell\u00AC\r\nscript \"ls\"", nullptr, ToolRisk::irreversible},
        {"return \u00ABevent sysoexec\u00BB \"ls\"", nullptr, ToolRisk::irreversible},
        {"tell application \"Finder\" to return \u00ABevent coredelo\u00BB file \"a\"", nullptr,
         ToolRisk::irreversible},
        {"return <<event sysoexec>> \"ls\"", nullptr, ToolRisk::irreversible},
        // Scripts loaded, stored or typed into Terminal run whatever they hold.
        {"return load script file \"x.scpt\"", nullptr, ToolRisk::irreversible},
        {"return store script s in file \"x.scpt\"", nullptr, ToolRisk::irreversible},
        {"tell application \"Terminal\" to get name of front window", nullptr, ToolRisk::readOnly},
        {"tell application \"Terminal\" to do  script \"ls\"", nullptr, ToolRisk::irreversible},
        // The Objective-C bridge reaches every class; "current application" alone is the script.
        {"return name of current application", nullptr, ToolRisk::readOnly},
        {"use framework \"Foundation\"\nreturn 1", nullptr, ToolRisk::irreversible},
        {"return current application's NSProcessInfo's processInfo()'s hostName()", nullptr,
         ToolRisk::irreversible},
        {"return NSTask's launchedTaskWithLaunchPath:\"/bin/ls\" arguments:{}", nullptr,
         ToolRisk::irreversible},
        {"return theText's writeToFile:p atomically:true encoding:4 |error|:(missing value)",
         nullptr, ToolRisk::irreversible},
        {"return theText's writeToFile_atomically_encoding_error_(p, true, 4, missing value)",
         nullptr, ToolRisk::irreversible},
        // Writers that read-only words beside them used to hide.
        {"tell application \"iTerm\" to get name of current session of current window", nullptr,
         ToolRisk::readOnly},
        {"tell application \"iTerm\"\ntell current session of current window\nwrite text \"ls\"\n"
         "return name\nend tell\nend tell",
         nullptr, ToolRisk::sideEffect},
        {"return write \"x\" to (open\tfor access p with write permission)", nullptr,
         ToolRisk::sideEffect},
        {"tell application \"System Events\" to get properties of (perform action \"AXPress\" of "
         "button 1 of window 1 of process \"X\")",
         nullptr, ToolRisk::sideEffect},
        {"tell application \"Google Chrome\" to return execute active tab of front window "
         "javascript \"history.back()\"",
         nullptr, ToolRisk::sideEffect},
        {"return mount volume \"smb://server/share\"", nullptr, ToolRisk::sideEffect},
        // JavaScript reaches the shell, Terminal and the bridge by names it may build or
        // subscript.
        {"const app = Application.currentApplication(); return app.name()", "javascript",
         ToolRisk::sideEffect},
        {"app.includeStandardAdditions = true; app.doShellScript('ls')", "javascript",
         ToolRisk::irreversible},
        {"app['doShellScript']('ls')", "javascript", ToolRisk::irreversible},
        {"app[\"do\" + \"ShellScript\"](\"ls\")", "javascript", ToolRisk::irreversible},
        {"app[['do', 'Shell', 'Script'].join('')]('ls')", "javascript", ToolRisk::irreversible},
        {"app[`do${'Shell'}Script`]('ls')", "javascript", ToolRisk::irreversible},
        {"return Application('Music').currentTrack.name()", "javascript", ToolRisk::sideEffect},
        {"Application('Terminal').doScript('ls')", "javascript", ToolRisk::irreversible},
        {"const t = Application('Term' + 'inal'); t[m]('ls')", "javascript",
         ToolRisk::irreversible},
        {"Application(\"com.apple.Terminal\")[name]('ls')", "javascript", ToolRisk::irreversible},
        {"return $.NSTask.alloc.init", "javascript", ToolRisk::irreversible},
        {"return $['NS' + 'Task'].alloc.init", "javascript", ToolRisk::irreversible},
        {"ObjC['imp' + 'ort']('Foundation')", "javascript", ToolRisk::irreversible},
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
