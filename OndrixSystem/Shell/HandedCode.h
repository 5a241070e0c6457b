#pragma once
// Code a command hands to another program to run: shell code (sh -c, eval, env -S, su -c, flock
// -c, script -c, watch), which the classifier reads as a command of its own where it is written
// out; an interpreter's inline code (python -c, node -e, perl -e ...) or code from its input,
// which it never reads; and awk programs, read for what they may run, write or load. Pure
// functions; thread-safe.

#include "OndrixSystem/Shell/CommandTree.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ondrix::HandedCode {

using ShellSyntax::Word;

// The shell code a program runs from its words.
struct ShellCode
{
    enum class Kind {
        none,   // it runs no shell code (a script file, or it is no shell)
        text,   // `text`, written out in its words
        unread, // code that is not written out: a value not known, or its standard input
    };
    Kind kind = Kind::none;
    std::string text;
};

// The shell code `program` runs with `args`. A shell given no script and no -c reads its
// standard input: `input` is what a here-string or here-document of the command holds, when
// that is written out.
ShellCode shellCode(std::string_view program, std::span<const Word> args,
                    const std::optional<std::string> &input);

// Whether `program` is an interpreter whose inline code the classifier takes as unread: python,
// perl, ruby, node, deno, bun, php, lua and tclsh (in any version).
bool isScriptInterpreter(std::string_view program);

// Whether an interpreter (python, perl, ruby, node, deno, bun, php, lua, tclsh ...) given `args`
// runs code other than a script file its words name: inline code (-c, -e), its standard input
// ("-" or no script), an option not known to leave the script alone, a runtime's subcommand
// other than "run".
bool runsUnreadCode(std::string_view program, std::span<const Word> args);

// Whether `program` is awk's (awk, gawk, mawk, nawk).
bool isAwk(std::string_view program);

// Whether awk, given `args`, runs code that is not shown harmless: an inline program that is not
// literal, or that may run a command, write a file or load code (any "|", ">" or "@", or a call
// of anything but awk's own text and number functions), or an option not known to be harmless.
// A program file (-f) is read as a script file: it is not judged here.
bool awkRunsUnreadCode(std::span<const Word> args);

} // namespace ondrix::HandedCode
