#pragma once
// The one list of programs that run another program or code they are given: shells,
// interpreters, programs that run a file as their script or build file, launchers that start
// another program, terminal emulators and the terminal editors that source a script. The
// open-app tool hands a file only to a program that is none of these; the shell command risk
// classifier reads the program a launcher starts, and takes code handed to a shell or an
// interpreter as code it has not read. Pure functions; thread-safe.

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace ondrix::ProgramRunners {

enum class Kind {
    none,         // runs nothing it is given
    shell,        // shell code: from -c, a script file, or its standard input
    interpreter,  // code of its language: inline (-c, -e), a script file, or its standard input
    scriptRunner, // a file it is given as its script, macro, build file or configuration
    launcher,     // the program its arguments name (nice, env, sudo, xargs, find -exec)
    terminal,     // a terminal emulator or multiplexer: a shell or the command it is given
    editor,       // a terminal editor, whose options source a file as its own script
};

// What `programName` (a base name: "python3.11", not "/usr/bin/python3.11") runs. Names that may
// carry a version ("python3.11", "perl5.36", "ld-linux-x86-64.so.2", "qmake6") count by their
// stem.
Kind kindOf(std::string_view programName);

// Whether `programName` runs another program or code it is given: any kind but none.
bool runsAnotherProgram(std::string_view programName);

// One argument of a launcher: its text, and whether that text is what the launcher receives (a
// word whose value the shell only knows when it runs may be an option of any kind).
struct Argument
{
    std::string_view text;
    bool known = true;
};

// Where the program a launcher starts stands among `args` (the words after the launcher's name),
// past the launcher's own options and operands: args.size() when it starts none. Nothing when
// the launcher's options are not known here, when an option is not one of them (an abbreviation
// included), when a word that may be an option is not known, or when the program comes from
// elsewhere (xargs and parallel read their input, watch and su run shell code, env -S splits a
// text).
std::optional<size_t> programAt(std::string_view launcher, std::span<const Argument> args);

} // namespace ondrix::ProgramRunners
