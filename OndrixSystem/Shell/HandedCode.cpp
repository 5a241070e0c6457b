#include "OndrixSystem/Shell/HandedCode.h"

#include "OndrixSystem/Process/ProgramRunners.h"
#include "OndrixSystem/Shell/OptionWords.h"

#include <map>
#include <set>

namespace ondrix::HandedCode {

namespace {

using OptionWords::isOption;

// Interpreters and the options each may take before the script it runs that change nothing of
// what the script does to files (warnings, buffering, paths to look in).
const std::set<std::string_view> &harmlessOptions(std::string_view program)
{
    static const std::set<std::string_view> python = {"-u", "-B", "-O", "-OO", "-s",  "-S",
                                                      "-E", "-I", "-q", "-b",  "-bb", "-d"};
    static const std::set<std::string_view> perl = {"-w", "-W", "-X", "-T", "-t", "-C"};
    static const std::set<std::string_view> ruby = {"-w", "-W", "-v", "--verbose"};
    static const std::set<std::string_view> node = {"--no-warnings", "--trace-warnings",
                                                    "--enable-source-maps"};
    static const std::set<std::string_view> none;
    if (program.starts_with("python") || program.starts_with("pypy"))
        return python;
    if (program.starts_with("perl"))
        return perl;
    if (program.starts_with("ruby"))
        return ruby;
    if (program == "node" || program == "nodejs")
        return node;
    return none;
}

std::string joined(std::span<const Word> words)
{
    std::string text;
    for (const auto &word : words) {
        if (!text.empty())
            text += ' ';
        text += word.value;
    }
    return text;
}

bool allLiteral(std::span<const Word> words)
{
    return std::all_of(words.begin(), words.end(), [](const Word &word) { return word.literal; });
}

ShellCode text(std::string code)
{
    return {ShellCode::Kind::text, std::move(code)};
}

ShellCode unread()
{
    return {ShellCode::Kind::unread, {}};
}

// A shell's words: options (clusters, "-o NAME", "+o NAME", long ones), then -c's code or a
// script file.
ShellCode shellWords(std::span<const Word> args, const std::optional<std::string> &input)
{
    bool command = false;
    bool standardInput = false;
    size_t i = 0;
    for (; i < args.size(); ++i) {
        const auto &word = args[i];
        if (!word.literal) {
            if (!word.isCertainlyOperand())
                return unread();
            break;
        }
        const std::string_view value = word.value;
        if (value == "--" || value == "-") {
            ++i;
            break;
        }
        if (value.starts_with("--")) {
            if (value == "--rcfile" || value == "--init-file")
                ++i;
            continue;
        }
        if ((value.starts_with('-') || value.starts_with('+')) && value.size() > 1) {
            if (value == "-o" || value == "+o" || value == "-O" || value == "+O") {
                ++i;
                continue;
            }
            command = command || value.find('c') != std::string_view::npos;
            standardInput = standardInput || value.find('s') != std::string_view::npos;
            continue;
        }
        break;
    }
    if (command) {
        if (i >= args.size())
            return {};
        if (!args[i].literal)
            return unread();
        return text(args[i].value);
    }
    if (i < args.size() && !standardInput)
        return {}; // a script file
    if (input)
        return text(*input);
    return unread();
}

} // namespace

ShellCode shellCode(std::string_view program, std::span<const Word> args,
                    const std::optional<std::string> &input)
{
    if (program == "eval") {
        if (!allLiteral(args))
            return unread();
        return text(joined(args));
    }
    if (program == "env") {
        // -S TEXT (or -STEXT, --split-string=TEXT) splits a text into the command's words.
        for (size_t i = 0; i < args.size(); ++i) {
            const std::string_view value = args[i].value;
            if (value == "-S" || value == "--split-string") {
                if (i + 1 >= args.size() || !args[i + 1].literal)
                    return unread();
                return text(args[i + 1].value);
            }
            if (value.starts_with("--split-string="))
                return text(std::string(value.substr(15)));
            if (value.starts_with("-S") && !value.starts_with("--"))
                return text(std::string(value.substr(2)));
            if (value.starts_with("-") && !args[i].literal)
                return unread();
        }
        return {};
    }
    if (program == "su" || program == "flock" || program == "script" || program == "sg" ||
        program == "runuser") {
        for (size_t i = 0; i < args.size(); ++i) {
            const auto &word = args[i];
            if (!word.literal)
                continue;
            if (word.value == "-c" || word.value == "--command") {
                if (i + 1 >= args.size() || !args[i + 1].literal)
                    return unread();
                return text(args[i + 1].value);
            }
            if (word.value.starts_with("--command="))
                return text(word.value.substr(10));
        }
        return {};
    }
    if (program == "watch") {
        // watch runs its words as one text through sh -c (unless -x); its own options first.
        size_t i = 0;
        while (i < args.size() && args[i].literal && isOption(args[i].value)) {
            const auto &value = args[i].value;
            if (value == "-n" || value == "--interval" || value == "-q" || value == "--equexit" ||
                value == "--differences")
                ++i; // its value, or the next option: judged as code either way
            ++i;
        }
        const auto rest = args.subspan(std::min(i, args.size()));
        if (!allLiteral(rest))
            return unread();
        return rest.empty() ? ShellCode{} : text(joined(rest));
    }
    if (ProgramRunners::kindOf(program) == ProgramRunners::Kind::shell)
        return shellWords(args, input);
    return {};
}

bool isScriptInterpreter(std::string_view program)
{
    if (program == "node" || program == "nodejs" || program == "deno" || program == "bun")
        return true;
    for (const std::string_view stem : {"python", "perl", "ruby", "php", "lua", "tclsh"}) {
        if (program.starts_with(stem) &&
            ProgramRunners::kindOf(program) == ProgramRunners::Kind::interpreter)
            return true;
    }
    return false;
}

bool runsUnreadCode(std::string_view program, std::span<const Word> args)
{
    const auto &harmless = harmlessOptions(program);
    size_t i = 0;
    if (program == "deno" || program == "bun") {
        if (args.empty() || !args[0].literal || args[0].value != "run")
            return true;
        i = 1;
    }
    for (; i < args.size(); ++i) {
        const auto &word = args[i];
        if (!word.literal)
            return true;
        const auto &value = word.value;
        if (value == "-")
            return true;
        if (!isOption(value))
            return false; // the script file
        if (value == "--version" || value == "-V" || value == "--help" || value == "-h" ||
            (value == "-v" && (program == "node" || program == "nodejs")))
            return false;
        if (!harmless.contains(value))
            return true;
    }
    return true;
}

bool isAwk(std::string_view program)
{
    return program == "awk" || program == "gawk" || program == "mawk" || program == "nawk";
}

namespace {

// Whether an inline awk program is shown to only read and print: no "|" (a pipe to or from a
// command), ">" (a file written; a comparison costs an approval), "@" (gawk's directives and
// indirect calls), and every name called is awk's own keyword or text and number function.
bool awkProgramOnlyReads(std::string_view program)
{
    // clang-format off
    static const std::set<std::string_view> kHarmless = {
        "if", "while", "for", "return", "in", "print", "printf", "getline", "delete", "do",
        "length", "substr", "index", "split", "sub", "gsub", "match", "sprintf", "sin", "cos",
        "atan2", "exp", "log", "sqrt", "int", "rand", "srand", "tolower", "toupper", "close",
        "fflush", "gensub", "strtonum", "asort", "asorti", "patsplit", "and", "or", "xor",
        "compl", "lshift", "rshift", "strftime", "systime", "mktime", "isarray", "typeof",
    };
    // clang-format on
    if (program.find_first_of("|>@`") != std::string_view::npos)
        return false;
    size_t i = 0;
    while (i < program.size()) {
        const char c = program[i];
        if (!(ShellSyntax::isNameStart(c))) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < program.size() && ShellSyntax::isNameCharacter(program[end]))
            ++end;
        const auto name = program.substr(i, end - i);
        size_t after = end;
        while (after < program.size() && (program[after] == ' ' || program[after] == '\t'))
            ++after;
        if (after < program.size() && program[after] == '(' && !kHarmless.contains(name))
            return false;
        // A name with no parentheses that runs a command ("system" alone is a syntax error,
        // but no reading program needs the word).
        if (name == "system")
            return false;
        i = end;
    }
    return true;
}

} // namespace

bool awkRunsUnreadCode(std::span<const Word> args)
{
    std::optional<std::string> program;
    bool programFile = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const auto &word = args[i];
        if (!word.literal)
            return true;
        const auto &value = word.value;
        if (value == "--") {
            if (!programFile && i + 1 < args.size()) {
                if (!args[i + 1].literal)
                    return true;
                program = args[i + 1].value;
            }
            break;
        }
        if (!isOption(value)) {
            if (!programFile)
                program = value;
            break;
        }
        if (value == "-F" || value == "-v" || value == "--field-separator" || value == "--assign") {
            ++i;
            continue;
        }
        if ((value.starts_with("-F") || value.starts_with("-v")) && !value.starts_with("--"))
            continue;
        if (value.starts_with("--field-separator=") || value.starts_with("--assign="))
            continue;
        if (value == "-f" || value == "--file") {
            programFile = true;
            ++i;
            continue;
        }
        if (value.starts_with("--file=") || (value.starts_with("-f") && !value.starts_with("--"))) {
            programFile = true;
            continue;
        }
        return true;
    }
    return program && !awkProgramOnlyReads(*program);
}

} // namespace ondrix::HandedCode
