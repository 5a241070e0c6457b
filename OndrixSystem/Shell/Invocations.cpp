#include "OndrixSystem/Shell/Invocations.h"

#include "OndrixSystem/Process/ProgramRunners.h"

#include <set>

namespace ondrix::Invocations {

namespace {

// Words taken as a launcher's program where its options are not known.
constexpr size_t kMaxCandidates = 32;
// Programs read in one simple command in all.
constexpr size_t kMaxRuns = 256;

using ShellSyntax::Word;
using ShellSyntax::WordPart;

// Launchers whose later words are each taken as a program when their options are not known.
bool startsAnother(std::string_view name)
{
    return ProgramRunners::kindOf(name) == ProgramRunners::Kind::launcher;
}

// Launchers whose program is read by a rule of its own (find's -exec, xargs's and parallel's
// list, the shell code of watch, script and su), or that open files, not programs.
bool startsItsOwnWay(std::string_view name)
{
    static const std::set<std::string_view> names = {
        "find",        "xargs",     "parallel",         "watch",          "script",
        "su",          "gio",       "xdg-open",         "exo-open",       "kde-open",
        "kde-open5",   "kioclient", "kioclient5",       "gtk-launch",     "mimeopen",
        "run-mailcap", "see",       "sensible-browser", "sensible-pager", "at",
        "batch"};
    return names.contains(name);
}

// Launchers whose words after their options are a command line: the program and its words.
bool takesCommandLine(std::string_view name)
{
    static const std::set<std::string_view> names = {
        "sudo",     "doas",     "chrt",      "flock",    "strace",           "ltrace",
        "unbuffer", "time",     "stdbuf",    "taskset",  "ionice",           "nice",
        "nohup",    "timeout",  "env",       "setsid",   "command",          "builtin",
        "exec",     "noglob",   "nocorrect", "-",        "busybox",          "valgrind",
        "fakeroot", "faketime", "catchsegv", "xvfb-run", "dbus-run-session", "systemd-run",
        "runuser",  "pkexec"};
    return names.contains(name);
}

void collect(std::span<const Word> words, bool certain, std::vector<Run> &runs, int depth)
{
    if (words.empty())
        return;
    if (depth > 16 || runs.size() >= kMaxRuns) {
        // Too many readings: the program counts as one not known.
        runs.push_back({&words.front(), {}, words.subspan(1), false});
        return;
    }
    Run run;
    run.word = &words.front();
    run.name = programName(words.front());
    run.args = words.subspan(1);
    run.certain = certain;
    runs.push_back(run);
    if (run.name.empty() || !startsAnother(run.name))
        return;
    std::vector<ProgramRunners::Argument> args;
    for (const auto &word : run.args)
        args.push_back({word.value, word.literal});
    if (const auto at = ProgramRunners::programAt(run.name, args)) {
        collect(run.args.subspan(*at), certain, runs, depth + 1);
        return;
    }
    // Options not known here: any later word that is no option may be the program (an option's
    // value may stand before it), a word not known only where the launcher's words are a command
    // line. Past a bound, the program counts as one not known.
    if (startsItsOwnWay(run.name))
        return;
    size_t candidates = 0;
    for (size_t i = 0; i < run.args.size(); ++i) {
        const auto &word = run.args[i];
        if (!word.literal && !takesCommandLine(run.name))
            continue;
        if (word.literal && word.value.size() > 1 && word.value.front() == '-')
            continue;
        if (word.literal && word.value.find('=') != std::string::npos)
            continue; // an assignment, or an option's value
        if (++candidates > kMaxCandidates) {
            runs.push_back({&word, {}, run.args.subspan(i + 1), false});
            return;
        }
        collect(run.args.subspan(i), false, runs, depth + 1);
    }
}

} // namespace

std::string_view lastPathComponent(std::string_view path)
{
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    if (path.size() <= 1)
        return path;
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string programName(const Word &word)
{
    if (word.literal)
        return std::string(lastPathComponent(word.value));
    if (word.fromBraces || word.parts.empty())
        return {};
    // The known text after the last "/": "~/bin/rm" runs rm from a folder not known.
    const auto &last = word.parts.back();
    if (last.kind != WordPart::Kind::text && last.kind != WordPart::Kind::quotedText)
        return {};
    if (last.kind == WordPart::Kind::text && last.text.find_first_of("*?[(") != std::string::npos)
        return {};
    const auto slash = last.text.rfind('/');
    if (slash == std::string::npos || slash + 1 == last.text.size())
        return {};
    return last.text.substr(slash + 1);
}

std::vector<Run> runsOf(const ShellSyntax::SimpleCommand &command)
{
    std::vector<Run> runs;
    collect(command.words, true, runs, 0);
    // The programs find runs on what it finds.
    for (size_t r = 0; r < runs.size() && runs.size() < kMaxRuns; ++r) {
        if (runs[r].name != "find")
            continue;
        const auto args = runs[r].args;
        for (size_t i = 0; i + 1 < args.size(); ++i) {
            const auto &value = args[i].value;
            if (!args[i].literal ||
                (value != "-exec" && value != "-execdir" && value != "-ok" && value != "-okdir"))
                continue;
            size_t end = i + 1;
            while (end < args.size() &&
                   !(args[end].literal && (args[end].value == ";" || args[end].value == "+")))
                ++end;
            collect(args.subspan(i + 1, end - i - 1), runs[r].certain, runs, 1);
            i = end;
        }
    }
    return runs;
}

} // namespace ondrix::Invocations
