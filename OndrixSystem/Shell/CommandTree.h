#pragma once
// A shell command read once, as zsh (started with -f, not interactive) reads it, into the simple
// commands it runs: their assignments, words (continuations, quoting, $'...', braces, tildes,
// globs and expansions read as zsh reads them), redirections and here-documents, in the order
// they are written, those inside substitutions and compound commands included. Every rule of the
// command risk classifier judges this tree; none reads the text again. Reading takes time
// linear in the text. Plain values; read() is pure and thread-safe.

#include "OndrixSystem/Shell/ShellWord.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ondrix::ShellSyntax {

// One redirection of a simple command.
struct Redirection
{
    enum class Op {
        input,                // <
        output,               // > (and >| >!, which write over a file whatever NO_CLOBBER says)
        append,               // >> (>>| >>!)
        readWrite,            // <>
        hereDocument,         // << and <<-
        hereString,           // <<<
        duplicateInput,       // <& with a descriptor, - or p
        duplicateOutput,      // >& with a descriptor, - or p
        outputAndError,       // &> and >& FILE (>&| &>| &>!)
        appendOutputAndError, // &>> and >>& (&>>| &>>! >>&| >>&!)
    };
    Op op = Op::input;
    // The operator as written ("2>>", ">&|", "{fd}>").
    std::string written;
    // The descriptor written before the operator; -1 when none was (the operator's default).
    int fd = -1;
    // A descriptor named by a variable ("{fd}>file"): the variable's name, else empty.
    std::string fdVariable;
    // The file, descriptor or here-string; for a here-document its delimiter word.
    Word target;
    // A here-document's lines, tabs stripped for "<<-".
    std::string body;
    // The here-document's lines are expanded (its delimiter is not quoted).
    bool bodyExpands = false;

    // Whether it opens a file for writing (truncating or appending, or both ways).
    bool writes() const;
    // Whether it replaces what the file holds: ">", "&>", ">&FILE" and "<>" with a descriptor
    // other than 0 ("1<>" writes over the start of the file).
    bool truncates() const;
    // Whether it feeds the command's standard input (a file, a here-document or -string).
    bool feedsInput() const;
};

// NAME=value (or NAME+=value, NAME=(words), NAME[subscript]=value) before a command.
struct Assignment
{
    std::string name;
    // "+=": the value is added to what the shell holds.
    bool append = false;
    // NAME[...]=: the subscript is evaluated as arithmetic.
    bool subscripted = false;
    // The value of a scalar assignment: tildes after "=" and ":" expanded, no braces or globs.
    Word value;
    // NAME=(...): the array's words, each expanded as a command's word is.
    bool array = false;
    std::vector<Word> elements;
    // The whole assignment as written.
    std::string raw;
};

// One simple command (or the header of a compound one), in the order it is written.
struct SimpleCommand
{
    enum class Kind {
        plain,              // words run as a program, a builtin or a function
        conditional,        // [[ ... ]]: words are its operands and operators
        arithmetic,         // (( ... )): one word, the expression as written
        loop,               // for, select or foreach: words are the values its names take
        caseSubject,        // case WORD in: the word, then every pattern of its clauses
        repeat,             // repeat COUNT: one word, evaluated as arithmetic
        functionDefinition, // NAME () or function NAME: words are the names
    };
    Kind kind = Kind::plain;
    std::vector<Assignment> assignments;
    // For a plain command, the program and its arguments.
    std::vector<Word> words;
    std::vector<Redirection> redirections;
    // How it is joined to the command before it in the same list: it runs after it whatever
    // (";", a line break, "&", or it is the first), only when that one succeeded ("&&"), only
    // when it failed ("||"), or reading its output ("|"). A command that opens a compound command's
    // body or follows one counts as joined by a list.
    enum class Joined { list, onSuccess, onFailure, pipe };
    Joined joined = Joined::list;
    // Its standard input is the output of a command before it ("|", "|&"), also in a group that
    // reads a pipe.
    bool pipedIn = false;
    // It runs inside a command or process substitution of another command.
    bool inSubstitution = false;
    // It runs in a subshell of its own: in "( ... )", in the background ("&"), or in a pipeline
    // other than as its last command.
    bool inSubshell = false;
};

// The whole command. A plain value.
struct CommandTree
{
    std::vector<SimpleCommand> commands;
    // Everything was read: no unclosed quote, substitution or compound command, no trailing
    // backslash, nothing past the reader's bounds (nesting, brace expansion). An incomplete
    // tree still holds every command read before the fault.
    bool complete = true;
    // Some word or here-document runs a command substitution or process substitution, or a
    // here-document feeds a command.
    bool substitutes = false;
    // The tokens as zsh's own lexer splits the text: words as written (continuations removed),
    // operators, reserved words, ";" for every line break; comments left out.
    std::vector<std::string> tokens;
};

// Reads `text`. Never fails; an incomplete tree says so.
CommandTree read(std::string_view text);

} // namespace ondrix::ShellSyntax
