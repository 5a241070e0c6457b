#include "OndrixSystem/Shell/ReadingOptions.h"

#include "OndrixSystem/Shell/OptionTables.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>

namespace ondrix::ReadingOptions {

namespace {

using OptionTables::Table;
using ShellSyntax::Word;

// clang-format off
// go list: not -toolexec or -exec (programs it runs), nor -export or -compiled (they build), nor
// -mod (which may rewrite go.mod).
const Table kGoList = {.flags = {"-e", "-json", "-m", "-deps", "-find", "-test", "-versions", "-u",
                                 "-retracted"},
                       .values = {"-f", "-tags"}, .optionalValues = {"-json"}, .clusters = false};

// Their own options; what follows them is the command they run.
const std::map<std::string_view, Table, std::less<>> &runners()
{
    static const std::map<std::string_view, Table, std::less<>> table = {
        // Not -S/--split-string (a text split into the command and its words), nor -C/--chdir
        // (the command would run in a folder the command's other words are not judged in).
        {"env", {.shortFlags = "i0v", .shortValues = "u",
                 .flags = {"--ignore-environment", "--null", "--debug", "-"},
                 .values = {"--unset"}}},
        {"command", {.shortFlags = "pvV"}},
    };
    return table;
}
// clang-format on

// Walks `args` under `table`. Returns the index where it stopped (the first operand when
// `stopAtOperand`, else the end), or nothing when a word is no harmless option or operand. Long
// options count only written in full: getopt takes any unambiguous start of a long name, and a
// start of a harmless name may be that of a writing one as well ("--o" of sort is --output),
// while a name written in full is always that option.
std::optional<size_t> walk(const Table &table, std::span<const Word> args, bool stopAtOperand)
{
    if (table.anyWords)
        return stopAtOperand ? 0 : args.size();
    bool endOfOptions = false;
    int operands = 0;
    bool uncounted = false; // an operand that may stand for several words
    auto refused = [&](std::string_view option, const Word &value) {
        return table.refusesValue && table.refusesValue(option, value);
    };
    // The value of `option` in the next word, if any (a missing one is the program's error).
    auto nextValue = [&](size_t &i, std::string_view option) {
        if (i + 1 >= args.size())
            return true;
        ++i;
        return (args[i].literal || args[i].isCertainlyOperand()) && !refused(option, args[i]);
    };
    // A value written in the option's own word, which is literal.
    auto attachedValue = [&](std::string_view option, std::string_view text) {
        return !refused(option, ShellSyntax::literalWord(text));
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const Word &word = args[i];
        const bool operand = endOfOptions || word.isCertainlyOperand();
        if (operand) {
            if (stopAtOperand)
                return i;
            if (table.refusesOperand && table.refusesOperand(word))
                return std::nullopt;
            ++operands;
            // A glob may stand for several words, and so may an unquoted parameter (an array
            // an earlier command set); a tilde stands for one.
            uncounted = uncounted || word.globs() || word.fromBraces ||
                        std::any_of(word.parts.begin(), word.parts.end(), [](const auto &part) {
                            return part.kind != ShellSyntax::WordPart::Kind::text &&
                                   part.kind != ShellSyntax::WordPart::Kind::quotedText &&
                                   part.kind != ShellSyntax::WordPart::Kind::tilde &&
                                   !part.inDoubleQuotes;
                        });
            continue;
        }
        if (!word.literal)
            return std::nullopt; // may be an option of any kind
        const std::string_view text = word.value;
        if (text == "--") {
            endOfOptions = true;
            continue;
        }
        if (text.starts_with("--") || !table.clusters) {
            const auto equals = text.find('=');
            const auto name = text.substr(0, equals);
            const auto attached =
                equals == std::string_view::npos ? std::string_view() : text.substr(equals + 1);
            if (table.flags.contains(text))
                continue;
            if (table.optionalValues.contains(name)) {
                if (equals != std::string_view::npos && !attachedValue(name, attached))
                    return std::nullopt;
                continue;
            }
            if (table.values.contains(name)) {
                if (equals == std::string_view::npos ? !nextValue(i, name)
                                                     : !attachedValue(name, attached))
                    return std::nullopt;
                continue;
            }
            if (table.pairs.contains(text)) {
                if (!nextValue(i, text) || !nextValue(i, text))
                    return std::nullopt;
                continue;
            }
            if (std::any_of(table.attached.begin(), table.attached.end(), [&](auto prefix) {
                    return text.size() > prefix.size() && text.starts_with(prefix);
                }))
                continue;
            return std::nullopt;
        }
        for (size_t j = 1; j < text.size(); ++j) {
            if (table.shortValues.find(text[j]) != std::string_view::npos) {
                const std::string option{'-', text[j]};
                if (j + 1 == text.size() ? !nextValue(i, option)
                                         : !attachedValue(option, text.substr(j + 1)))
                    return std::nullopt;
                break;
            }
            if (table.shortFlags.find(text[j]) == std::string_view::npos)
                return std::nullopt;
        }
    }
    if (table.maxOperands >= 0 && (operands > table.maxOperands || uncounted))
        return std::nullopt;
    if (table.needs && !table.needs(args))
        return std::nullopt;
    return args.size();
}

// find reads with its tests and its printing actions; -delete, -exec and its kin, and the
// actions that print to a file (-fprint, -fls …) are not listed. Options before the starting
// points (-H, -L, -P, -D, -O) are judged with the rest.
bool findOnlyReads(std::span<const Word> args)
{
    // clang-format off
    static const std::set<std::string_view> kFlags = {
        "-H", "-L", "-P", "-print", "-print0", "-ls", "-prune", "-quit", "-true", "-false",
        "-not", "-a", "-and", "-o", "-or", "-depth", "-d", "-mount", "-xdev", "-follow",
        "-noleaf", "-daystart", "-empty", "-nouser", "-nogroup", "-readable", "-writable",
        "-executable", "-warn", "-nowarn", "-ignore_readdir_race", "-noignore_readdir_race",
        "-help", "--help", "-version", "--version",
    };
    static const std::set<std::string_view> kValues = {
        "-D", "-name", "-iname", "-path", "-ipath", "-wholename", "-iwholename", "-regex",
        "-iregex", "-type", "-xtype", "-size", "-mtime", "-mmin", "-atime", "-amin", "-ctime",
        "-cmin", "-newer", "-anewer", "-cnewer", "-perm", "-user", "-group", "-uid", "-gid",
        "-links", "-inum", "-samefile", "-lname", "-ilname", "-maxdepth", "-mindepth",
        "-regextype", "-printf", "-fstype", "-used", "-context", "-files0-from",
    };
    // clang-format on
    for (size_t i = 0; i < args.size(); ++i) {
        const Word &word = args[i];
        if (word.isCertainlyOperand())
            continue; // a starting point, "!", "(", ")" or ","
        if (!word.literal)
            return false;
        const std::string_view text = word.value;
        // -newerXY compares times of two kinds; -Olevel sets the optimisation.
        const bool newer = text.size() == 8 && text.starts_with("-newer");
        if (kValues.contains(text) || newer) {
            if (++i < args.size() && !args[i].literal && !args[i].isCertainlyOperand())
                return false;
            continue;
        }
        if (!kFlags.contains(text) && !(text.size() == 3 && text.starts_with("-O")))
            return false;
    }
    return true;
}

// Whether a value handed to zsh's arithmetic is a plain number: anything else (a name, whose
// value is evaluated in turn, or a subscript) may run code.
bool isPlainNumber(const Word &word)
{
    if (!word.literal || word.value.empty())
        return false;
    std::string_view text = word.value;
    if (text.front() == '-' || text.front() == '+')
        text.remove_prefix(1);
    if (text.starts_with("0x") || text.starts_with("0X"))
        text.remove_prefix(2);
    return !text.empty() && text.find_first_not_of("0123456789abcdefABCDEF.") == std::string::npos;
}

// zsh's printf: its format, then the values it formats. A numeric conversion (and a "*" width or
// precision) evaluates its value as arithmetic, so those values must be plain numbers; -v
// assigns to a variable.
bool printfOnlyReads(std::span<const Word> args)
{
    if (args.empty())
        return true;
    size_t at = 0;
    if (args.front().literal && args.front().value == "--")
        at = 1;
    if (at >= args.size())
        return true;
    const auto &format = args[at];
    if (!format.isCertainlyOperand())
        return false;
    const auto values = args.subspan(at + 1);
    if (values.empty())
        return true;
    bool numeric = !format.literal;
    const std::string_view text = format.value;
    for (size_t i = 0; format.literal && i < text.size(); ++i) {
        if (text[i] != '%')
            continue;
        ++i;
        while (i < text.size() && std::string_view("-+ #0'").find(text[i]) != std::string::npos)
            ++i;
        while (i < text.size() &&
               (std::string_view("0123456789.*").find(text[i]) != std::string::npos)) {
            numeric = numeric || text[i] == '*';
            ++i;
        }
        while (i < text.size() && std::string_view("hlLqjzt").find(text[i]) != std::string::npos)
            ++i;
        if (i < text.size() && std::string_view("sbqc%").find(text[i]) == std::string::npos)
            numeric = true;
    }
    return !numeric || std::all_of(values.begin(), values.end(), isPlainNumber);
}

// test and [ with an arithmetic comparison (-eq, -lt …): zsh evaluates its operands as
// arithmetic, so every operand must be a plain number. A word not known may be such a
// comparison itself, unless a written operator beside it makes it an operand ("-n "$x"",
// ""$a" = "$b"") or it stands alone.
bool comparesArithmetic(std::span<const Word> args)
{
    static const std::set<std::string_view> kComparisons = {"-eq", "-ne", "-lt",
                                                            "-le", "-gt", "-ge"};
    static const std::set<std::string_view> kWords = {"[", "]", "!", "(", ")", "-a", "-o"};
    static const std::set<std::string_view> kUnary = {
        "-b", "-c", "-d", "-e", "-f", "-g", "-h", "-k", "-L", "-n", "-p",
        "-r", "-s", "-S", "-t", "-u", "-w", "-x", "-z", "-O", "-G", "-N"};
    static const std::set<std::string_view> kBinary = {"=",   "==",  "!=",  "<", ">",
                                                       "-nt", "-ot", "-ef", "=~"};
    if (std::any_of(args.begin(), args.end(), [](const Word &word) {
            return word.literal && kComparisons.contains(word.value);
        }))
        return !std::all_of(args.begin(), args.end(), [](const Word &word) {
            return word.literal && (kComparisons.contains(word.value) ||
                                    kWords.contains(word.value) || isPlainNumber(word));
        });
    auto written = [&](size_t at, const std::set<std::string_view> &names) {
        return at < args.size() && args[at].literal && names.contains(args[at].value);
    };
    size_t count = args.size();
    if (count > 0 && args.back().literal && args.back().value == "]")
        --count;
    for (size_t i = 0; i < count; ++i) {
        if (args[i].literal || count == 1)
            continue;
        const bool operand = (i > 0 && (written(i - 1, kUnary) || written(i - 1, kBinary))) ||
                             written(i + 1, kBinary);
        if (!operand)
            return true;
    }
    return false;
}

} // namespace

bool hasEntry(std::string_view program)
{
    return program == "find" || OptionTables::table(program) != nullptr;
}

bool onlyReads(std::string_view program, std::span<const Word> args)
{
    if (program == "find")
        return findOnlyReads(args);
    if (program == "go list")
        return walk(kGoList, args, false).has_value();
    const auto *table = OptionTables::table(program);
    if (!table)
        return false;
    if (program == "printf")
        return printfOnlyReads(args);
    if (program == "test" || program == "[")
        return !comparesArithmetic(args);
    return walk(*table, args, false).has_value();
}

bool onlyReadsWith(const Table &table, std::span<const Word> args)
{
    return walk(table, args, false).has_value();
}

std::optional<size_t> commandAfterOptions(std::string_view program, std::span<const Word> args)
{
    const auto entry = runners().find(program);
    if (entry == runners().end())
        return 0;
    return walk(entry->second, args, true);
}

} // namespace ondrix::ReadingOptions
