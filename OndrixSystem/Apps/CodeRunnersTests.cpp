#include "OndrixSystem/Apps/CodeRunners.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace ondrix {
namespace {

std::string shown(const std::vector<std::string> &commandLine)
{
    std::string call;
    for (const auto &word : commandLine)
        call += " [" + word + "]";
    return call;
}

TEST(CodeRunners, FindsTheProgramEnvRuns)
{
    struct Case
    {
        std::vector<std::string> commandLine;
        std::string program;
    };
    const Case cases[] = {
        {{"/usr/bin/python3.11"}, "python3.11"},
        {{"gedit", "%U"}, "gedit"},
        // env is looked through: assignments, -i, -u NAME, -C DIR, "--".
        {{"env", "python3"}, "python3"},
        {{"/usr/bin/env", "-i", "-u", "LANG", "A=1", "B=2", "perl", "%f"}, "perl"},
        {{"env", "--unset=X", "--", "C=3", "env", "ruby3.1"}, "ruby3.1"},
        {{"env", "GDK_BACKEND=x11", "/usr/bin/gedit", "%U"}, "gedit"},
        // env that builds its command itself, or has none, counts as env.
        {{"env", "-S", "python3 -u", "%f"}, "env"},
        {{"env", "A=1"}, "env"},
        {{}, ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CodeRunners::programName(c.commandLine), c.program) << shown(c.commandLine);
}

// A target goes only to a compiled program known not to run it; the rest of the programs an
// entry may start run it, or cannot be checked.
TEST(CodeRunners, TrustsOnlyCompiledProgramsThatAreNoCodeRunners)
{
    test::TempDir dir;
    const auto bin = dir / "bin";
    std::filesystem::create_directories(bin);
    // A compiled program under a name of its own, and the same reached through a link.
    std::filesystem::copy_file("/usr/bin/true", bin / "viewer");
    std::filesystem::create_symlink(bin / "viewer", bin / "viewer-link");
    // Scripts run through the program their first line names; a file without one runs through
    // the shell when a launcher starts it.
    test::writeFile(bin / "scripted", "#!/bin/sh\nexec sh \"$1\"\n");
    test::writeFile(bin / "plain-script", "exec sh \"$1\"\n");
    test::writeFile(bin / "python-tool", "#!/usr/bin/env python3\n");
    // An innocent name for a shell, and one for an awk.
    std::filesystem::create_symlink("/bin/sh", bin / "notes");
    std::filesystem::create_symlink("/usr/bin/awk", bin / "reader");
    // Not a program a launcher could start.
    test::writeFile(bin / "not-executable", "");
    std::filesystem::copy_file("/usr/bin/true", bin / "not-executable-binary");
    for (const char *name : {"scripted", "plain-script", "python-tool"})
        ::chmod((bin / name).c_str(), 0755);
    ::chmod((bin / "not-executable-binary").c_str(), 0644);
    test::ScopedEnv path("PATH", bin.c_str());

    using enum CodeRunners::Verdict;
    struct Case
    {
        std::vector<std::string> commandLine;
        CodeRunners::Verdict verdict;
        std::string program;
    };
    const Case cases[] = {
        // Compiled programs by name on the path, by path, through a link, and through env.
        {{"viewer", "%f"}, showsTarget, "viewer"},
        {{(bin / "viewer").string(), "%U"}, showsTarget, (bin / "viewer").string()},
        {{"viewer-link", "%f"}, showsTarget, "viewer-link"},
        {{"env", "GDK_BACKEND=x11", "viewer", "%U"}, showsTarget, "viewer"},
        // Interpreters, by name or path, with or without a version, found or not.
        {{"/usr/bin/python3.11"}, runsCode, "/usr/bin/python3.11"},
        {{"python3", "%f"}, runsCode, "python3"},
        {{"perl5.36.0", "%f"}, runsCode, "perl5.36.0"},
        {{"php8.2-cgi", "%f"}, runsCode, "php8.2-cgi"},
        {{"/usr/bin/nodejs", "%f"}, runsCode, "/usr/bin/nodejs"},
        {{"/lib64/ld-linux-x86-64.so.2", "%f"}, runsCode, "/lib64/ld-linux-x86-64.so.2"},
        // Shells and terminals, however they are told what to run.
        {{"sh", "-c", "exec \"$1\"", "sh", "%f"}, runsCode, "sh"},
        {{"bash", "%f"}, runsCode, "bash"},
        {{"xterm", "-e", "%f"}, runsCode, "xterm"},
        {{"x-terminal-emulator", "-x", "%f"}, runsCode, "x-terminal-emulator"},
        // Launchers that start another program: whatever they start, it is not checked.
        {{"nice", "-n", "5", "viewer", "%f"}, runsCode, "nice"},
        {{"setsid", "viewer", "%f"}, runsCode, "setsid"},
        {{"timeout", "60", "viewer", "%f"}, runsCode, "timeout"},
        {{"stdbuf", "-oL", "viewer", "%f"}, runsCode, "stdbuf"},
        {{"ionice", "-c", "3", "viewer", "%f"}, runsCode, "ionice"},
        {{"bwrap", "--ro-bind", "/", "/", "viewer", "%f"}, runsCode, "bwrap"},
        {{"firejail", "viewer", "%f"}, runsCode, "firejail"},
        {{"/usr/bin/flatpak", "run", "--command=sh", "org.example.App", "%f"},
         runsCode,
         "/usr/bin/flatpak"},
        {{"env", "LANG=C", "nice", "viewer", "%f"}, runsCode, "nice"},
        {{"env", "-S", "viewer %f"}, runsCode, "env"},
        {{"setarch", "x86_64", "sh", "%f"}, runsCode, "setarch"},
        {{"/usr/bin/linux64", "sh", "%f"}, runsCode, "/usr/bin/linux64"},
        {{"ssh-agent", "sh", "%f"}, runsCode, "ssh-agent"},
        {{"flock", "/tmp/lock", "sh", "%f"}, runsCode, "flock"},
        {{"sg", "root", "-c", "sh %f"}, runsCode, "sg"},
        // Programs that run a file they are given: a script, a build or project file, a folder
        // of scripts.
        {{"awk", "-f", "%f"}, runsCode, "awk"},
        {{"gawk", "-f", "%f"}, runsCode, "gawk"},
        {{"make", "-f", "%f"}, runsCode, "make"},
        {{"gdb", "-x", "%f"}, runsCode, "gdb"},
        {{"vim", "-es", "-S", "%f"}, runsCode, "vim"},
        {{"qmake6", "%f"}, runsCode, "qmake6"},
        {{"qmake-qt5", "%f"}, runsCode, "qmake-qt5"},
        {{"cmake", "-P", "%f"}, runsCode, "cmake"},
        {{"ninja", "-f", "%f"}, runsCode, "ninja"},
        {{"meson", "setup", "%f"}, runsCode, "meson"},
        {{"run-parts", "%f"}, runsCode, "run-parts"},
        // Scripts, and innocent names that lead to a shell or an awk.
        {{"scripted", "%f"}, runsCode, "scripted"},
        {{"plain-script", "%f"}, runsCode, "plain-script"},
        {{(bin / "python-tool").string(), "%f"}, runsCode, (bin / "python-tool").string()},
        {{"notes", "%f"}, runsCode, "notes"},
        {{"reader", "%f"}, runsCode, "reader"},
        // Apps whose names begin like an interpreter's are judged by their file.
        {{"phpstorm", "%f"}, unchecked, "phpstorm"},
        {{"luakit", "%u"}, unchecked, "luakit"},
        // What a launcher would not find or could not start.
        {{"missing-app", "%f"}, unchecked, "missing-app"},
        {{"/usr/bin/gedit", "%U"}, unchecked, "/usr/bin/gedit"},
        {{"not-executable", "%f"}, unchecked, "not-executable"},
        {{"not-executable-binary", "%f"}, unchecked, "not-executable-binary"},
        {{(bin / "nothing").string()}, unchecked, (bin / "nothing").string()},
        {{bin.string()}, unchecked, bin.string()},
        {{"%f"}, unchecked, "%f"},
        {{}, unchecked, ""},
    };
    for (const auto &c : cases) {
        const auto check = CodeRunners::checkProgram(c.commandLine);
        EXPECT_EQ(check.verdict, c.verdict) << shown(c.commandLine);
        EXPECT_EQ(check.program, c.program) << shown(c.commandLine);
    }
}

// Only a command line of its program, options without a value and the one field code of the
// target is free of other words; which options take a value cannot be known, so every other
// word counts.
TEST(CodeRunners, FindsTheFirstWordBesidesOptionsAndTheTarget)
{
    struct Case
    {
        std::vector<std::string> commandLine;
        std::optional<std::string> word;
    };
    const Case cases[] = {
        {{"viewer", "%f"}, std::nullopt},
        {{"viewer", "--new-window", "%U"}, std::nullopt},
        {{"viewer", "-b", "--no_splash", "%u", "-x"}, std::nullopt},
        {{"viewer", "--", "%F"}, std::nullopt},
        {{"viewer"}, std::nullopt},
        {{"viewer", "-f"}, std::nullopt},
        {{}, std::nullopt},
        // A second program, or an option's value.
        {{"setarch", "x86_64", "sh", "%f"}, "x86_64"},
        {{"viewer", "sh", "%f"}, "sh"},
        {{"vim", "-u", "NONE", "-es", "-S", "%f"}, "NONE"},
        {{"sg", "root", "-c", "sh %f"}, "root"},
        {{"viewer", "-c", "sh %f"}, "sh %f"},
        {{"viewer", "%f", "extra"}, "extra"},
        // Values glued on, and a field code inside a word.
        {{"mpv", "--player-operation-mode=pseudo-gui", "--", "%U"},
         "--player-operation-mode=pseudo-gui"},
        {{"viewer", "-S%f"}, "-S%f"},
        {{"viewer", "--file=%f"}, "--file=%f"},
        {{"viewer", "-x", "'%f'"}, "'%f'"},
        // One target only, and no other field code.
        {{"viewer", "%f", "%u"}, "%u"},
        {{"viewer", "%F", "%F"}, "%F"},
        {{"viewer", "%i", "%f"}, "%i"},
        {{"viewer", "%k"}, "%k"},
        // What is not written as an option.
        {{"viewer", "-", "%f"}, "-"},
        {{"viewer", "", "%f"}, ""},
        {{"viewer", "-$x", "%f"}, "-$x"},
        {{"env", "GDK_BACKEND=x11", "viewer", "%U"}, "GDK_BACKEND=x11"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CodeRunners::otherWord(c.commandLine), c.word) << shown(c.commandLine);
}

} // namespace
} // namespace ondrix
