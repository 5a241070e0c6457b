#pragma once
// The harmless forms of every reading program: the options known to change nothing (each long
// option written in full), which of them take a value, what the values and the operands may
// be, and the variables that may be set for it. A word that matches none of them makes the
// command more than a reading. Constant tables built on first use; thread-safe.

#include "OndrixSystem/Shell/ShellWord.h"

#include <set>
#include <span>
#include <string_view>
#include <vector>

namespace ondrix::OptionTables {

// The harmless forms of one program.
struct Table
{
    // Letters that may stand alone or in a cluster ("-nr").
    std::string_view shortFlags = {};
    // Letters whose value is the rest of the word or the next word ("-k2", "-k 2").
    std::string_view shortValues = {};
    // Whole words: long options, or single-dash words where the program does not cluster.
    std::set<std::string_view> flags = {};
    // Words that take a value, attached with "=" or as the next word.
    std::set<std::string_view> values = {};
    // Words that take a value only when it is attached with "=".
    std::set<std::string_view> optionalValues = {};
    // Single-dash words are whole options, not clusters of letters.
    bool clusters = true;
    // At most this many operands (the next one would be written to); -1 for any number.
    int maxOperands = -1;
    // An operand the program would act on other than by reading it; null when none is.
    bool (*refusesOperand)(const ShellSyntax::Word &) = nullptr;
    // Words that take two values (jq's --arg NAME VALUE).
    std::set<std::string_view> pairs = {};
    // Words starting with one of these carry their value attached (lsof's -iTCP:80).
    std::set<std::string_view> attached = {};
    // A value an option may not have (a file it would write, a method that sends); null when
    // every value is harmless. `option` is the option as written, without a value.
    bool (*refusesValue)(std::string_view option, const ShellSyntax::Word &value) = nullptr;
    // What the words must hold besides (wget writes what it fetches unless told to print it).
    bool (*needs)(std::span<const ShellSyntax::Word> args) = nullptr;
    // Every word is text it prints or tests (the shell's echo and test): no option matters.
    bool anyWords = false;
    // Variables that may be set in front of it beyond the harmless ones of every program:
    // "NAME" for any value, "NAME=value" for that value alone.
    std::set<std::string_view> variables = {};
    // The shell's own command: its --help is not this table's to be held against.
    bool builtin = false;
    // It asks a server over the network (a fetcher, a name server, ping): a sandbox must let it
    // reach the network.
    bool network = false;
};

// The table of `program`, or null when it has none (it is then no reading program).
const Table *table(std::string_view program);

// Every program with a table, in name order.
std::vector<std::string_view> programs();

} // namespace ondrix::OptionTables
