#pragma once
// Judges a reading program's words by its table of harmless forms (OptionTables), and find's
// and go list's by their own. An option that is not listed, and an operand the program would
// write to or act on, make the command more than a reading. Stateless; thread-safe.

#include "OndrixSystem/Shell/OptionTables.h"
#include "OndrixSystem/Shell/ShellWord.h"

#include <optional>
#include <span>
#include <string_view>

namespace ondrix::ReadingOptions {

// Whether `program` has an entry here: its options are judged by the entry alone.
bool hasEntry(std::string_view program);

// Whether `args` (the words after the program's name) use only harmless options of `program`
// and only operands it reads. A word whose value is not known for certain may not stand where
// an option could. A program without an entry returns false: it is no reading program.
bool onlyReads(std::string_view program, std::span<const ShellSyntax::Word> args);

// Whether `args` use only the harmless options of `table` and only operands it reads.
bool onlyReadsWith(const OptionTables::Table &table, std::span<const ShellSyntax::Word> args);

// For env and command: the index of the first word after their own options (the command they
// run), or nothing when an option is not a harmless one (env -S splits a text into a command).
std::optional<size_t> commandAfterOptions(std::string_view program,
                                          std::span<const ShellSyntax::Word> args);

} // namespace ondrix::ReadingOptions
