#pragma once
// Programs that run what they are given: shells, interpreters, program loaders and terminal
// emulators. A desktop entry that starts one of them runs a file handed to it as code, so the
// open-app tool, which needs no approval, hands it none.
//
// Pure functions of their arguments; callable from any thread.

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

// True when `programName` (a base name) is a program that runs what it is given.
bool isCodeRunner(std::string_view programName);

// True when the command line starts a program that runs what it is given.
bool runsCode(const std::vector<std::string> &commandLine);

} // namespace CodeRunners

} // namespace ondrix
