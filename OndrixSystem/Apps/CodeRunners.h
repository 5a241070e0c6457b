#pragma once
// Which programs may be handed a file or link without running it. A desktop entry whose program
// runs what it is given (a shell, an interpreter, a program loader, a terminal emulator, a
// launcher that starts another program, a script) would run a file handed to it as code, so the
// open-app tool, which needs no approval, hands a target only to a program it knows to be none of
// these: a compiled program, found where a launcher would find it, whose names are not those of
// programs that run what they are given, started with nothing but options without a value and
// the target. Anything it cannot check counts as running code.
//
// Pure functions, except checkProgram(), which reads the file system and $PATH; all callable
// from any thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ondrix {

namespace CodeRunners {

// The base name of the program a command line runs: its first word's, or, when that is `env`,
// the base name of the command env runs after its assignments and its options -i, -u and -C.
// Stays "env" when env is used in any other way (-S splits a text into a command line). Empty
// for an empty command line.
std::string programName(const std::vector<std::string> &commandLine);

// True when `programName` (a base name) is a program that runs what it is given: a shell, an
// interpreter, a program that runs a file it is given as its script or build file, a launcher
// that starts another program, or a terminal emulator (the list of ProgramRunners, which the
// shell command risk classifier reads too).
bool isCodeRunner(std::string_view programName);

// The first word after the program word that is neither an option without a value nor the one
// field code that stands for the target (%f, %F, %u or %U); nullopt when there is none. Which
// options of a program take a value cannot be known in general, so any word that is not written
// as an option counts: a second program, a script, an option's value, an assignment to env. A
// command line with such a word may run what it is given whatever its program is; only one made
// of its program, options ("-b", "--new-window", no "=") and the field code gets a target.
std::optional<std::string> otherWord(const std::vector<std::string> &commandLine);

// What the program of a command line may do with a target.
enum class Verdict {
    showsTarget, // a compiled program that is no code runner
    runsCode,    // a code runner by name or by what its file is (a script)
    unchecked,   // not found, or not a file Ondrix can read
};

struct ProgramCheck
{
    Verdict verdict = Verdict::unchecked;
    // The program word of the command line as written (after env's words); empty for an empty
    // command line.
    std::string program;
};

// Looks up the program as launchers do (a word with a slash as the path it is, any other word in
// the folders of $PATH), follows its links, and tells whether it may be handed a target.
ProgramCheck checkProgram(const std::vector<std::string> &commandLine);

} // namespace CodeRunners

} // namespace ondrix
