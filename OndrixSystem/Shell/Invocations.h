#pragma once
// The programs one simple command runs: its program, and the program each launcher among them
// starts (nice, env, timeout, command, exec ...), read with the launcher's own options. Where a
// launcher's options are not known, any later word may be the program it starts. Pure;
// thread-safe.

#include "OndrixSystem/Shell/CommandTree.h"

#include <span>
#include <string>
#include <vector>

namespace ondrix::Invocations {

// One program a simple command runs, with the words it is given.
struct Run
{
    // Its word; null for a command without words.
    const ShellSyntax::Word *word = nullptr;
    // Its name as a program (the last component of its path), when that is known; empty when the
    // word is not known before the shell runs ("$cmd", "=rm", "${:-rm}").
    std::string name;
    // The words after it.
    std::span<const ShellSyntax::Word> args;
    // It surely runs: false for a word that only may be the program of a launcher whose options
    // are not known.
    bool certain = true;
};

// The programs of `command` (a plain simple command), the outermost first, then the programs
// find runs with -exec, -execdir, -ok and -okdir (each with its words up to ";" or "+"). Empty
// when it has no words.
std::vector<Run> runsOf(const ShellSyntax::SimpleCommand &command);

// The name a program word runs: the last component of its path, when that is known (a word such
// as "~/bin/rm" or "$HOME/bin/rm" has a known name); empty otherwise.
std::string programName(const ShellSyntax::Word &word);

// The last component of a path as written, trailing slashes set aside ("/" stays "/").
std::string_view lastPathComponent(std::string_view path);

} // namespace ondrix::Invocations
