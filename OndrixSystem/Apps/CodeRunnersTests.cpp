#include "OndrixSystem/Apps/CodeRunners.h"

#include <gtest/gtest.h>

namespace ondrix {
namespace {

TEST(CodeRunners, TellsProgramsThatRunWhatTheyAreGiven)
{
    struct Case
    {
        std::vector<std::string> commandLine;
        std::string program;
        bool runsCode;
    };
    const Case cases[] = {
        // Interpreters, by name or path, with or without a version.
        {{"/usr/bin/python3.11"}, "python3.11", true},
        {{"python3", "%f"}, "python3", true},
        {{"perl5.36.0", "%f"}, "perl5.36.0", true},
        {{"php8.2-cgi", "%f"}, "php8.2-cgi", true},
        {{"tclsh8.6"}, "tclsh8.6", true},
        {{"/usr/bin/nodejs", "%f"}, "nodejs", true},
        // Shells and terminals, however they are told what to run.
        {{"sh", "-c", "exec \"$1\"", "sh", "%f"}, "sh", true},
        {{"bash", "%f"}, "bash", true},
        {{"xterm", "-e", "%f"}, "xterm", true},
        {{"x-terminal-emulator", "-x", "%f"}, "x-terminal-emulator", true},
        {{"gnome-terminal", "--", "%f"}, "gnome-terminal", true},
        // env is looked through: assignments, -i, -u NAME, -C DIR, "--".
        {{"env", "python3"}, "python3", true},
        {{"/usr/bin/env", "-i", "-u", "LANG", "A=1", "B=2", "perl", "%f"}, "perl", true},
        {{"env", "--unset=X", "--", "C=3", "env", "ruby3.1"}, "ruby3.1", true},
        {{"env", "GDK_BACKEND=x11", "/usr/bin/gedit", "%U"}, "gedit", false},
        // env that builds its command itself, or has none, counts as env.
        {{"env", "-S", "python3 -u", "%f"}, "env", true},
        {{"env", "A=1"}, "env", true},
        // Apps that show what they open, also those whose names begin like an interpreter's.
        {{"gedit", "%U"}, "gedit", false},
        {{"/opt/phpstorm/bin/phpstorm", "%f"}, "phpstorm", false},
        {{"luakit", "%u"}, "luakit", false},
        {{"stellarium"}, "stellarium", false},
        {{}, "", false},
    };
    for (const auto &c : cases) {
        std::string call;
        for (const auto &word : c.commandLine)
            call += " [" + word + "]";
        EXPECT_EQ(CodeRunners::programName(c.commandLine), c.program) << call;
        EXPECT_EQ(CodeRunners::runsCode(c.commandLine), c.runsCode) << call;
    }
}

} // namespace
} // namespace ondrix
