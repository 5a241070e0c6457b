/*
 * Judges one parsed shell command by comparing its words with fixed patterns; nothing is run or
 * looked up on disk. Small string tests are combined into rows, and one sequence matcher applies a
 * row either to adjacent words or across gaps. The irreversible check tries its hand-written word
 * checks first, then the row table, then the pipeline, rm and redirection cases, and the first
 * match ends it. The side-effect check works on the words joined into one lower-cased text, while
 * the expansion check reads the parts of a single word. The tables are built on first use and only
 * read afterwards, so the three public functions can be called in any order.
 */
#include "OndrixSystem/Shell/PatternRows.h"

#include "OndrixCore/Foundation/Text.h"
#include "OndrixSystem/Shell/Invocations.h"

#include <algorithm>
#include <functional>
#include <span>

namespace ondrix::PatternRows {

namespace {

using ShellSyntax::SimpleCommand;
using ShellSyntax::Word;
using ShellSyntax::WordPart;
using Test = std::function<bool(std::string_view)>;

Test is(std::string_view text)
{
    // The test keeps a view and not a copy of the characters, so `text` must outlive it. The rows
    // pass string literals, which last for the whole run.
    return [text](std::string_view value) { return value == text; };
}

Test startsWith(std::initializer_list<std::string_view> starts)
{
    // Copied into a vector because the array behind an initializer_list is gone once the calling
    // expression ends, while the returned test lives on in a row. Only the views are copied, so
    // the characters themselves must still outlast the test.
    std::vector<std::string_view> kept(starts);
    return [kept](std::string_view value) {
        return std::any_of(kept.begin(), kept.end(),
                           [&](std::string_view start) { return value.starts_with(start); });
    };
}

Test endsWith(std::string_view end)
{
    return [end](std::string_view value) { return value.ends_with(end); };
}

Test contains(std::initializer_list<std::string_view> parts)
{
    std::vector<std::string_view> kept(parts);
    return [kept](std::string_view value) {
        return std::any_of(kept.begin(), kept.end(), [&](std::string_view part) {
            return value.find(part) != std::string_view::npos;
        });
    };
}

// Whether some word matches `first` and is followed by words matching `rest`: the next word
// each (`gap` false), or any later word each (`gap` true). Linear in the words: with gaps the
// earliest match of each test leaves the most room for the next.
bool sequence(std::span<const Word> words, const Test &first, const std::vector<Test> &rest,
              bool gap)
{
    if (gap) {
        // One forward pass is enough here. For "dd if=a of=b" with the rest {of=}, `at` stops at 0
        // for dd, steps to 1, skips "if=a" and accepts "of=b" at 2.
        size_t at = 0;
        while (at < words.size() && !first(words[at].value))
            ++at;
        if (at >= words.size())
            return false;
        // Stepping past the matched word keeps one word from satisfying two tests.
        ++at;
        for (const auto &test : rest) {
            while (at < words.size() && !test(words[at].value))
                ++at;
            if (at >= words.size())
                return false;
            ++at;
        }
        return true;
    }
    // Adjacent words need a retry from each possible start: in "git reset git reset --hard" the
    // start at word 0 fails on its third word, and the start at word 2 matches.
    for (size_t i = 0; i < words.size(); ++i) {
        if (!first(words[i].value))
            continue;
        size_t at = i + 1;
        bool matched = true;
        for (const auto &test : rest) {
            // Running out of words counts as a failed test, so a row never matches a command that
            // ends too early.
            if (at >= words.size() || !test(words[at].value)) {
                matched = false;
                break;
            }
            ++at;
        }
        if (matched)
            return true;
    }
    return false;
}

Test anyWord()
{
    // Accepts even an empty word, but a word must be there: the row for sudo matches "sudo ls" and
    // not "sudo" alone.
    return [](std::string_view) { return true; };
}

// "-rf", "-fr", "-r", "-f", "-Rv": an option cluster holding r or f.
bool removalCluster(std::string_view value)
{
    // The size test comes first because value[1] is read after it. A second dash rules out long
    // options, and the letters-only test rules out words such as "-r=1".
    return value.size() > 1 && value.front() == '-' && value[1] != '-' &&
           value.find_first_of("rf") != std::string_view::npos &&
           std::all_of(value.begin() + 1, value.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
}

// rm with removal options, then a root, home or everything: "/", "~", "$HOME", "/*", "~/*",
// "*" as written.
bool removesEverything(std::span<const Word> words)
{
    // Each word is tried as the rm, not just the first, so one standing behind another program, as
    // in "env rm -rf /", is found too.
    for (size_t i = 0; i < words.size(); ++i) {
        if (Invocations::lastPathComponent(words[i].value) != "rm")
            continue;
        size_t at = i + 1;
        bool options = false;
        // Options may be split over several words: for "rm -r -f /" `at` moves from 1 to 3 and
        // then points at "/".
        while (at < words.size() && removalCluster(words[at].value)) {
            options = true;
            ++at;
        }
        if (!options || at >= words.size())
            continue;
        static const std::string_view kEverything[] = {
            "/", "~", "~/", "$HOME", "$HOME/", "${HOME}", "${HOME}/", "/*", "~/*", "*"};
        const auto &raw = words[at].raw;
        // The whole word must be equal, so "/" matches but "/tmp" does not. The raw text is
        // compared because the list holds unexpanded forms such as "$HOME".
        if (std::find(std::begin(kEverything), std::end(kEverything), raw) != std::end(kEverything))
            return true;
    }
    return false;
}

// rm -r… followed later by a word naming a system folder or climbing with "..".
bool removesSystemFolders(std::span<const Word> words)
{
    static const std::string_view kFolders[] = {
        "..",   "/Users", "/System", "/Library", "/Applications",
        "/usr", "/bin",   "/etc",    "/var",     "/private"};
    // The last word that names one: an rm before it with room for its option matches.
    size_t last = std::string::npos;
    // The decrement inside the condition lets the unsigned index reach 0 without wrapping, and an
    // empty word list skips the loop.
    for (size_t j = words.size(); j-- > 0;) {
        if (std::any_of(std::begin(kFolders), std::end(kFolders), [&](std::string_view folder) {
                return words[j].value.find(folder) != std::string::npos;
            })) {
            last = j;
            break;
        }
    }
    if (last == std::string::npos)
        return false;
    // The rm, its option and the folder word need three places, hence i + 2. In "rm -r a ../b"
    // `last` is 3, so i may be 0 or 1. Adding to i instead of subtracting from `last` avoids
    // wrapping when `last` is 0 or 1, and it keeps words[i + 1] in range.
    for (size_t i = 0; i + 2 <= last; ++i) {
        if (!words[i].value.ends_with("rm"))
            continue;
        const std::string_view option = words[i + 1].value;
        if (option.size() >= 2 && option.front() == '-' && option[1] != '-' &&
            option.find('r') != std::string_view::npos)
            return true;
    }
    return false;
}

// chmod [-R] [0-7]*777 /...
bool opensEverything(std::span<const Word> words)
{
    for (size_t i = 0; i < words.size(); ++i) {
        if (!words[i].value.ends_with("chmod"))
            continue;
        size_t at = i + 1;
        if (at < words.size() && words[at].value == "-R")
            ++at;
        // Both a mode and a path must remain. For "chmod -R 0777 /x" `at` is 2 and the path is
        // word 3; "chmod 777" alone is passed over.
        if (at + 1 >= words.size())
            continue;
        const std::string_view mode = words[at].value;
        // Ending in 777 is not enough: every character must be an octal digit, so "0777" counts
        // and "a777" does not.
        if (mode.ends_with("777") && mode.find_first_not_of("01234567") == std::string::npos &&
            words[at + 1].value.starts_with('/'))
            return true;
    }
    return false;
}

// The power words: the program of any word whose name is shutdown, reboot, halt or poweroff.
bool powerWord(std::string_view value)
{
    const auto name = Invocations::lastPathComponent(value);
    return name == "shutdown" || name == "reboot" || name == "halt" || name == "poweroff";
}

// The program of a piped command, past sudo.
std::string_view pipedProgram(const SimpleCommand &command)
{
    size_t at = 0;
    if (!command.words.empty() && command.words[0].value == "sudo")
        at = 1;
    // The result is a view into the command's word and must not be kept longer than the command.
    // With no program word it is empty, which matches none of the interpreter prefixes.
    return at < command.words.size() ? std::string_view(command.words[at].value)
                                     : std::string_view();
}

// Whether a parameter expansion's text holds the (e) flag: "${(e)x}", "${(Le)x}", also nested.
bool evaluatesParameterFlags(std::string_view text)
{
    size_t at = 0;
    while ((at = text.find("${", at)) != std::string_view::npos) {
        size_t open = at + 2;
        // These characters may stand between "${" and the flag group, so "${=(e)x}" is read like
        // "${(e)x}".
        while (open < text.size() &&
               std::string_view("^=~#+").find(text[open]) != std::string_view::npos)
            ++open;
        if (open >= text.size() || text[open] != '(') {
            // Moves past this "${" only, not past its closing brace, so that an expansion nested
            // inside is examined in its turn, as in "${x:-${(e)y}}".
            at += 2;
            continue;
        }
        const size_t close = text.find('}', open);
        // For "${(Le)x}" `open` is 2 and `close` is 7, so the group is "Le)x" and the flags before
        // its last ")" are "Le". Cutting there keeps an "e" in the parameter's name from counting:
        // "${(L)name}" gives only "L". Without a closing brace the group runs to the end of the
        // text.
        const auto group = text.substr(
            open + 1, close == std::string_view::npos ? std::string_view::npos : close - open - 1);
        const size_t flagsEnd = group.rfind(')');
        if (flagsEnd != std::string_view::npos &&
            group.substr(0, flagsEnd).find('e') != std::string_view::npos)
            return true;
        at += 2;
    }
    return false;
}

// One row: a first word and the words after it (the next each, or any later each).
struct Row
{
    Test first;
    std::vector<Test> rest;
    bool gap = false;
};

bool matchesRow(std::span<const Word> words, const Row &row)
{
    return sequence(words, row.first, row.rest, row.gap);
}

const std::vector<Row> &rows()
{
    // The order of the rows does not change the result, since any match gives the same answer. A
    // row whose words must follow each other directly has false as its last field; true allows
    // other words between them.
    static const std::vector<Row> all = {
        {is("sudo"), {anyWord()}, false},
        {is("su"), {anyWord()}, false},
        {is("dd"), {contains({"of="})}, true},
        {endsWith("diskutil"), {startsWith({"erase", "partition", "zero", "secure"})}, false},
        {endsWith("chown"), {is("-R"), startsWith({"/"})}, true},
        // git's forced and discarding forms, however they are mentioned.
        {endsWith("git"), {is("push"), startsWith({"--force", "-f"})}, true},
        {endsWith("git"), {is("reset"), startsWith({"--hard"})}, false},
        {endsWith("git"),
         {is("clean"),
          [](std::string_view value) {
              // Accepts a short cluster holding f, such as "-fd", and checks the size before
              // reading the second character.
              return value.size() > 1 && value[0] == '-' && value[1] != '-' &&
                     value.find('f') != std::string_view::npos;
          }},
         false},
        {endsWith("git"), {is("checkout"), is("--"), startsWith({"."})}, false},
        {is("launchctl"), {anyWord()}, false},
        {endsWith("security"), {startsWith({"delete", "dump"})}, false},
        {endsWith("security"), {startsWith({"find-generic-password"}), contains({"-w"})}, true},
        {endsWith("killall"),
         {startsWith({"Finder", "Dock", "WindowServer", "loginwindow", "SystemUIServer"})},
         false},
        {is("crontab"), {startsWith({"-r"})}, false},
        {is("srm"), {anyWord()}, false},
        {endsWith("npm"), {startsWith({"publish"})}, false},
        {is("pnpm"), {startsWith({"publish"})}, false},
        {is("yarn"), {startsWith({"publish"})}, false},
        {endsWith("docker"), {is("system"), startsWith({"prune"})}, false},
        {endsWith("tmutil"), {startsWith({"delete", "disable"})}, false},
        {contains({"osascript"}), {contains({"delete", "empty trash"})}, true},
    };
    return all;
}

} // namespace

bool irreversible(const SimpleCommand &command, const SimpleCommand *piped)
{
    const std::span<const Word> words(command.words);
    // A definition is decided here alone; none of the checks below are applied to it.
    if (command.kind == SimpleCommand::Kind::functionDefinition) {
        // A fork bomb defines ":".
        return std::any_of(words.begin(), words.end(),
                           [](const Word &word) { return word.value == ":"; });
    }
    // These three are functions because a row cannot express them: they need the raw text,
    // optional words or a varying number of options.
    if (removesEverything(words) || removesSystemFolders(words) || opensEverything(words))
        return true;
    if (std::any_of(words.begin(), words.end(), [](const Word &word) {
            return word.value.starts_with("mkfs") || powerWord(word.value) ||
                   word.value.find("csrutil") != std::string::npos ||
                   word.value.find("nvram") != std::string::npos;
        }))
        return true;
    for (const auto &row : rows()) {
        if (matchesRow(words, row))
            return true;
    }
    // A download piped into a shell or python.
    if (piped && command.pipedIn) {
        // For "curl -s u | sudo bash" the program is "bash" and the words of `piped` hold "curl",
        // so both halves are met. Prefixes let versioned names such as "python3" match.
        const auto program = pipedProgram(command);
        const bool intoInterpreter = program.starts_with("sh") || program.starts_with("bash") ||
                                     program.starts_with("zsh") || program.starts_with("python");
        const bool download =
            std::any_of(piped->words.begin(), piped->words.end(), [](const Word &word) {
                return word.value.find("curl") != std::string::npos ||
                       word.value.find("wget") != std::string::npos;
            });
        if (intoInterpreter && download)
            return true;
    }
    // rm and later a word written with "~/Library".
    const auto rm = std::find_if(words.begin(), words.end(),
                                 [](const Word &word) { return word.value == "rm"; });
    // The end test must come first, because rm + 1 is only valid when an rm was found. The raw
    // text is searched since the "~" is looked for as typed.
    if (rm != words.end() && std::any_of(rm + 1, words.end(), [](const Word &word) {
            return word.raw.find("~/Library") != std::string::npos;
        }))
        return true;
    // Reached even by a command without words, such as a bare "> /dev/disk2", because none of the
    // checks above match an empty list.
    return std::any_of(command.redirections.begin(), command.redirections.end(),
                       [](const ShellSyntax::Redirection &redirection) {
                           return redirection.target.value.starts_with("/dev/disk") ||
                                  redirection.target.value.starts_with("/dev/rdisk");
                       });
}

bool sideEffect(const SimpleCommand &command)
{
    // clang-format off
    // Compared with the lower-cased words, so rows that differ only in case act as one.
    static const std::string_view kRows[] = {
        "-delete",         "-exec",           "--exec",          "-i ",
        "--in-place",      "-X POST",         "-X PUT",          "-X DELETE",
        "-X PATCH",        "--data",          "-d ",             "-F ",
        "--upload-file",   "-T ",             "-o ",             "--output",
        "-O ",             "defaults write",  "defaults delete", "networksetup -set",
        "pmset -a",        "pmset sleepnow",  "config --global", "config --add",
        "config --unset",  "branch -d",       "branch -D",       "branch -m",
        "tag -d",          "remote add",      "remote remove",   "remote set-url",
        "gh pr create",    "gh pr merge",     "gh pr close",     "gh issue create",
        "gh issue close",  "gh repo create",  "gh repo delete",  "gh run cancel",
        "gh auth login",   "gh auth logout",  "npm config set",  "kill",
    };
    // clang-format on
    static const std::vector<std::string> lower = [] {
        // Lower-cased once, on the first call, because the command text is lower-cased too; a row
        // left as "-X POST" could then never be found.
        std::vector<std::string> rows;
        for (const auto row : kRows)
            rows.push_back(lowercased(std::string(row)));
        return rows;
    }();
    std::string text;
    // Joining loses the word boundaries, so a row such as "remote add" can span two words. A row
    // ending in a blank, such as "-i ", matches only when something follows the option.
    for (const auto &word : command.words) {
        if (!text.empty())
            text += ' ';
        text += word.value;
    }
    text = lowercased(text);
    return std::any_of(lower.begin(), lower.end(),
                       [&](const std::string &row) { return text.find(row) != std::string::npos; });
}

bool expansionRunsCode(const Word &word)
{
    // True only for the first part. A "(" that opens the whole word groups alternatives, as in
    // "(a|b)", whereas one at the start of a later part follows other text and is a qualifier.
    bool start = true;
    for (const auto &part : word.parts) {
        if (part.kind == WordPart::Kind::expansion || part.kind == WordPart::Kind::parameter) {
            if (evaluatesParameterFlags(part.text))
                return true;
        }
        if (part.kind == WordPart::Kind::text) {
            // A group after the start of the word is a qualifier ("*(e:cmd:)", "*(+fn)", "*(:t)");
            // "(#q" opens one anywhere.
            for (size_t at = part.text.find('('); at != std::string::npos;
                 at = part.text.find('(', at + 1)) {
                const bool qualifier =
                    !(start && at == 0) || part.text.substr(at).starts_with("(#q");
                if (!qualifier)
                    continue;
                const size_t close = part.text.find(')', at);
                // For "*(e:cmd:)" `at` is 1 and `close` is 8, which gives "e:cmd:" and a match;
                // "*(.)" gives "." and does not match.
                const auto group = part.text.substr(
                    at + 1, close == std::string::npos ? std::string::npos : close - at - 1);
                // A group not closed within this part counts as running code, because its
                // remaining text is not visible here.
                if (group.find_first_of("e+:") != std::string::npos || close == std::string::npos)
                    return true;
            }
        }
        // Set after a part of any kind, so a group following a quoted or expanded part is treated
        // as a qualifier as well.
        start = false;
    }
    return false;
}

} // namespace ondrix::PatternRows
