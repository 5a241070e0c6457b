/*
 * Sorts program names by the way they run other code, and finds the place of the started program
 * among a launcher's arguments. kindOf() tries a table of exact names first and then a short list
 * of stems that may carry a version; runsAnotherProgram() reduces its answer to yes or no.
 * programAt() works from a separate table of option layouts and reads the words from left to
 * right, giving up as soon as it meets one it cannot place. A launcher can be known to kindOf()
 * and still have no layout, as sudo is. The tables never change once built, so calls share no
 * mutable state.
 */
#include "OndrixSystem/Process/ProgramRunners.h"

#include <algorithm>
#include <array>
#include <map>
#include <set>

namespace ondrix::ProgramRunners {

namespace {

// One row of either name table. The table decides how the name is matched: whole in kRunners, as
// the start of a longer name in kVersionedRunners.
struct Entry
{
    const char *name;
    Kind kind;
};

// Programs that run what they are given, by exact name. A plain array: deducing a std::array of
// this many elements exceeds clang's limit on a fold expression's length.
constexpr Entry kRunners[] = {
    // Shells, and the shell's own word that runs a text as code.
    {"sh", Kind::shell},
    {"bash", Kind::shell},
    {"rbash", Kind::shell},
    {"dash", Kind::shell},
    {"zsh", Kind::shell},
    {"ksh", Kind::shell},
    {"ksh93", Kind::shell},
    {"mksh", Kind::shell},
    {"pdksh", Kind::shell},
    {"fish", Kind::shell},
    {"csh", Kind::shell},
    {"tcsh", Kind::shell},
    {"yash", Kind::shell},
    {"posh", Kind::shell},
    {"rc", Kind::shell},
    {"es", Kind::shell},
    {"scsh", Kind::shell},
    {"xonsh", Kind::shell},
    {"elvish", Kind::shell},
    {"nu", Kind::shell},
    {"osh", Kind::shell},
    {"ysh", Kind::shell},
    {"pwsh", Kind::shell},
    {"powershell", Kind::shell},
    {"busybox", Kind::launcher},
    {"toybox", Kind::launcher},
    {"eval", Kind::shell},
    // Interpreters and loaders without a version in their name.
    {"node", Kind::interpreter},
    {"nodejs", Kind::interpreter},
    {"deno", Kind::interpreter},
    {"bun", Kind::interpreter},
    {"java", Kind::interpreter},
    {"jshell", Kind::interpreter},
    {"jrunscript", Kind::interpreter},
    {"kotlin", Kind::interpreter},
    {"scala", Kind::interpreter},
    {"groovy", Kind::interpreter},
    {"clojure", Kind::interpreter},
    {"luajit", Kind::interpreter},
    {"texlua", Kind::interpreter},
    {"wine", Kind::interpreter},
    {"wine64", Kind::interpreter},
    {"wine-stable", Kind::interpreter},
    {"mono", Kind::interpreter},
    {"dotnet", Kind::interpreter},
    {"R", Kind::interpreter},
    {"Rscript", Kind::interpreter},
    {"julia", Kind::interpreter},
    {"octave", Kind::interpreter},
    {"octave-cli", Kind::interpreter},
    {"scilab", Kind::interpreter},
    {"racket", Kind::interpreter},
    {"sbcl", Kind::interpreter},
    {"clisp", Kind::interpreter},
    {"ecl", Kind::interpreter},
    {"gst", Kind::interpreter},
    {"ocaml", Kind::interpreter},
    {"ocamlrun", Kind::interpreter},
    {"ghci", Kind::interpreter},
    {"runghc", Kind::interpreter},
    {"runhaskell", Kind::interpreter},
    {"erl", Kind::interpreter},
    {"escript", Kind::interpreter},
    {"elixir", Kind::interpreter},
    {"iex", Kind::interpreter},
    {"swipl", Kind::interpreter},
    {"gforth", Kind::interpreter},
    {"ipython", Kind::interpreter},
    {"ipython3", Kind::interpreter},
    {"jupyter", Kind::interpreter},
    {"expect", Kind::interpreter},
    {"jimsh", Kind::interpreter},
    {"gnuplot", Kind::interpreter},
    {"maxima", Kind::interpreter},
    {"dc", Kind::interpreter},
    {"dosbox", Kind::interpreter},
    {"qemu-i386", Kind::interpreter},
    {"qemu-x86_64", Kind::interpreter},
    {"qemu-arm", Kind::interpreter},
    {"qemu-aarch64", Kind::interpreter},
    // Programs that run a file they are given as their script, macro, build file or
    // configuration, or code their repository names.
    {"awk", Kind::scriptRunner},
    {"gawk", Kind::scriptRunner},
    {"mawk", Kind::scriptRunner},
    {"nawk", Kind::scriptRunner},
    {"original-awk", Kind::scriptRunner},
    {"busybox-awk", Kind::scriptRunner},
    {"sed", Kind::scriptRunner},
    {"m4", Kind::scriptRunner},
    {"ed", Kind::scriptRunner},
    {"red", Kind::scriptRunner},
    {"make", Kind::scriptRunner},
    {"gmake", Kind::scriptRunner},
    {"bmake", Kind::scriptRunner},
    {"pmake", Kind::scriptRunner},
    {"ninja", Kind::scriptRunner},
    {"samu", Kind::scriptRunner},
    {"cmake", Kind::scriptRunner},
    {"ctest", Kind::scriptRunner},
    {"cpack", Kind::scriptRunner},
    {"meson", Kind::scriptRunner},
    {"muon", Kind::scriptRunner},
    {"scons", Kind::scriptRunner},
    {"rake", Kind::scriptRunner},
    {"gradle", Kind::scriptRunner},
    {"ant", Kind::scriptRunner},
    {"mvn", Kind::scriptRunner},
    {"gdb", Kind::scriptRunner},
    {"gdb-multiarch", Kind::scriptRunner},
    {"lldb", Kind::scriptRunner},
    {"xdotool", Kind::scriptRunner},
    {"ansible-playbook", Kind::scriptRunner},
    {"npx", Kind::scriptRunner},
    {"npm", Kind::scriptRunner},
    {"yarn", Kind::scriptRunner},
    {"pnpm", Kind::scriptRunner},
    {"cargo", Kind::scriptRunner},
    {"go", Kind::scriptRunner},
    {"run-parts", Kind::scriptRunner},
    {"git", Kind::scriptRunner},
    // Editors whose options source a file as their own script (-S, -s, -u): the terminal ones,
    // which no app without a terminal needs.
    {"vi", Kind::editor},
    {"vim", Kind::editor},
    {"ex", Kind::editor},
    {"view", Kind::editor},
    {"rvim", Kind::editor},
    {"rview", Kind::editor},
    {"vimdiff", Kind::editor},
    {"vim.basic", Kind::editor},
    {"vim.tiny", Kind::editor},
    {"vim.nox", Kind::editor},
    {"nvim", Kind::editor},
    // Launchers that start another program, or hand a target on to one nothing has checked;
    // the shell's own words that run the word after them.
    {"nice", Kind::launcher},
    {"nohup", Kind::launcher},
    {"setsid", Kind::launcher},
    {"timeout", Kind::launcher},
    {"stdbuf", Kind::launcher},
    {"ionice", Kind::launcher},
    {"chrt", Kind::launcher},
    {"taskset", Kind::launcher},
    {"numactl", Kind::launcher},
    {"prlimit", Kind::launcher},
    {"setpriv", Kind::launcher},
    {"unshare", Kind::launcher},
    {"nsenter", Kind::launcher},
    {"chroot", Kind::launcher},
    {"schroot", Kind::launcher},
    {"sudo", Kind::launcher},
    {"pkexec", Kind::launcher},
    {"doas", Kind::launcher},
    {"su", Kind::launcher},
    {"runuser", Kind::launcher},
    {"systemd-run", Kind::launcher},
    {"systemd-inhibit", Kind::launcher},
    {"dbus-launch", Kind::launcher},
    {"dbus-run-session", Kind::launcher},
    {"xvfb-run", Kind::launcher},
    {"torsocks", Kind::launcher},
    {"torify", Kind::launcher},
    {"proxychains", Kind::launcher},
    {"proxychains4", Kind::launcher},
    {"tsocks", Kind::launcher},
    {"strace", Kind::launcher},
    {"ltrace", Kind::launcher},
    {"valgrind", Kind::launcher},
    {"time", Kind::launcher},
    {"catchsegv", Kind::launcher},
    {"fakeroot", Kind::launcher},
    {"faketime", Kind::launcher},
    {"bwrap", Kind::launcher},
    {"firejail", Kind::launcher},
    {"flatpak", Kind::launcher},
    {"flatpak-spawn", Kind::launcher},
    {"snap", Kind::launcher},
    {"distrobox", Kind::launcher},
    {"toolbox", Kind::launcher},
    {"docker", Kind::launcher},
    {"podman", Kind::launcher},
    {"xargs", Kind::launcher},
    {"find", Kind::launcher},
    {"watch", Kind::launcher},
    {"parallel", Kind::launcher},
    {"script", Kind::launcher},
    {"at", Kind::launcher},
    {"batch", Kind::launcher},
    {"gtk-launch", Kind::launcher},
    {"gio", Kind::launcher},
    {"xdg-open", Kind::launcher},
    {"exo-open", Kind::launcher},
    {"kde-open", Kind::launcher},
    {"kde-open5", Kind::launcher},
    {"kioclient", Kind::launcher},
    {"kioclient5", Kind::launcher},
    {"kstart", Kind::launcher},
    {"kstart5", Kind::launcher},
    {"mimeopen", Kind::launcher},
    {"run-mailcap", Kind::launcher},
    {"see", Kind::launcher},
    {"sensible-browser", Kind::launcher},
    {"sensible-editor", Kind::launcher},
    {"sensible-pager", Kind::launcher},
    {"appimage-run", Kind::launcher},
    {"steam-run", Kind::launcher},
    {"uwsm", Kind::launcher},
    {"app2unit", Kind::launcher},
    {"setarch", Kind::launcher},
    {"linux32", Kind::launcher},
    {"linux64", Kind::launcher},
    {"i386", Kind::launcher},
    {"x86_64", Kind::launcher},
    {"uname26", Kind::launcher},
    {"ssh-agent", Kind::launcher},
    {"flock", Kind::launcher},
    {"sg", Kind::launcher},
    {"runcon", Kind::launcher},
    {"capsh", Kind::launcher},
    {"start-stop-daemon", Kind::launcher},
    {"env", Kind::launcher},
    {"unbuffer", Kind::launcher},
    {"command", Kind::launcher},
    {"builtin", Kind::launcher},
    {"exec", Kind::launcher},
    {"noglob", Kind::launcher},
    {"nocorrect", Kind::launcher},
    {"-", Kind::launcher},
    // Terminal emulators and multiplexers.
    {"x-terminal-emulator", Kind::terminal},
    {"xterm", Kind::terminal},
    {"uxterm", Kind::terminal},
    {"lxterm", Kind::terminal},
    {"koi8rxterm", Kind::terminal},
    {"gnome-terminal", Kind::terminal},
    {"gnome-terminal.wrapper", Kind::terminal},
    {"kgx", Kind::terminal},
    {"gnome-console", Kind::terminal},
    {"ptyxis", Kind::terminal},
    {"konsole", Kind::terminal},
    {"yakuake", Kind::terminal},
    {"xfce4-terminal", Kind::terminal},
    {"xfce4-terminal.wrapper", Kind::terminal},
    {"lxterminal", Kind::terminal},
    {"mate-terminal", Kind::terminal},
    {"qterminal", Kind::terminal},
    {"terminator", Kind::terminal},
    {"tilix", Kind::terminal},
    {"sakura", Kind::terminal},
    {"terminology", Kind::terminal},
    {"urxvt", Kind::terminal},
    {"urxvtc", Kind::terminal},
    {"rxvt", Kind::terminal},
    {"rxvt-unicode", Kind::terminal},
    {"aterm", Kind::terminal},
    {"eterm", Kind::terminal},
    {"Eterm", Kind::terminal},
    {"st", Kind::terminal},
    {"stterm", Kind::terminal},
    {"alacritty", Kind::terminal},
    {"kitty", Kind::terminal},
    {"foot", Kind::terminal},
    {"footclient", Kind::terminal},
    {"wezterm", Kind::terminal},
    {"wezterm-gui", Kind::terminal},
    {"guake", Kind::terminal},
    {"tilda", Kind::terminal},
    {"cool-retro-term", Kind::terminal},
    {"deepin-terminal", Kind::terminal},
    {"xdg-terminal-exec", Kind::terminal},
    {"contour", Kind::terminal},
    {"termit", Kind::terminal},
    {"tmux", Kind::terminal},
    {"screen", Kind::terminal},
};

// Programs whose name may carry a version ("python3.11", "perl5.36.0", "tclsh8.6",
// "php8.2-cgi", the program loader "ld-linux-x86-64.so.2" or "ld.so"): the stem alone or followed
// by a digit, a full stop or a hyphen. A bare prefix would also take in document apps such as
// phpstorm or luakit. qmake ("qmake6", "qmake-qt5") runs a project file's system() calls.
constexpr std::array<Entry, 11> kVersionedRunners = {{
    {"python", Kind::interpreter},
    {"pypy", Kind::interpreter},
    {"perl", Kind::interpreter},
    {"ruby", Kind::interpreter},
    {"php", Kind::interpreter},
    {"lua", Kind::interpreter},
    {"tclsh", Kind::interpreter},
    {"wish", Kind::interpreter},
    {"guile", Kind::interpreter},
    {"ld", Kind::interpreter},
    {"qmake", Kind::scriptRunner},
}};

// A launcher's own options, and how many operands of its own come before the program.
struct Layout
{
    // Letters that take no value. They may be bundled in one word, as in "-cf" for setsid.
    std::string_view shortFlags = {};
    // Letters that take a value, either the rest of the same word ("-k5") or, when the letter ends
    // the word, the next word ("-k 5"). A letter put in the wrong one of these two strings shifts
    // the index that programAt() returns.
    std::string_view shortValues = {};
    // Long options without a value, written with their hyphens because the whole word is compared.
    std::set<std::string_view> flags = {};
    // Long options with a value, which may follow an equals sign or be the next word. Only the
    // name is stored, hyphens included.
    std::set<std::string_view> values = {};
    // For example 1 for timeout, whose duration comes before the program: in "timeout 5 sh" the 5
    // is counted and sh is the program.
    size_t operands = 0;
    // "-N" (a number) is an option of its own (nice's adjustment).
    bool numberOption = false;
    // NAME=value words after the options are the program's environment (env).
    bool assignments = false;
};

// clang-format off
const std::map<std::string_view, Layout, std::less<>> &layouts()
{
    // Built on the first call, and the language makes that initialisation safe between threads. An
    // option left out of a row makes programAt() return nullopt, so a row may be incomplete but
    // must not be wrong: a value option listed as a flag would have its value taken for the
    // program. That is why env has no entry for -S, which splits a text into a command, and why
    // taskset lists c as a flag: in "taskset -c 0-3 make" the list 0-3 is the one operand and make
    // is found at 2.
    static const std::map<std::string_view, Layout, std::less<>> table = {
        {"nice", {.shortValues = "n", .flags = {"--help", "--version"},
                  .values = {"--adjustment"}, .numberOption = true}},
        {"nohup", {.flags = {"--help", "--version"}}},
        {"timeout", {.shortFlags = "v", .shortValues = "ks",
                     .flags = {"--foreground", "--preserve-status", "--verbose"},
                     .values = {"--kill-after", "--signal"}, .operands = 1}},
        {"stdbuf", {.shortValues = "ioe", .values = {"--input", "--output", "--error"}}},
        {"setsid", {.shortFlags = "cfw", .flags = {"--ctty", "--fork", "--wait"}}},
        {"ionice", {.shortFlags = "t", .shortValues = "cn",
                    .flags = {"--ignore"}, .values = {"--class", "--classdata"}}},
        {"taskset", {.shortFlags = "ac", .flags = {"--all-tasks", "--cpu-list"},
                     .operands = 1}},
        {"chroot", {.flags = {"--skip-chdir"}, .values = {"--userspec", "--groups"},
                    .operands = 1}},
        {"doas", {.shortFlags = "n", .shortValues = "uC"}},
        {"time", {.shortFlags = "pvaq", .shortValues = "fo",
                  .flags = {"--portability", "--verbose", "--append", "--quiet"},
                  .values = {"--format", "--output"}}},
        {"command", {.shortFlags = "p"}},
        {"exec", {.shortFlags = "cl", .shortValues = "a"}},
        {"builtin", {}},
        {"noglob", {}},
        {"nocorrect", {}},
        {"-", {}},
        {"env", {.shortFlags = "i0v", .shortValues = "uC",
                 .flags = {"--ignore-environment", "--null", "--debug", "-"},
                 .values = {"--unset", "--chdir"}, .assignments = true}},
        {"unbuffer", {.shortFlags = "p"}},
        {"catchsegv", {}},
        {"fakeroot", {.shortFlags = "u", .shortValues = "lsib", .flags = {"--unknown-is-real"},
                      .values = {"--lib", "--faked"}}},
        {"dbus-run-session", {.values = {"--config-file", "--dbus-daemon"}}},
        {"xvfb-run", {.shortFlags = "a", .shortValues = "efnpsw",
                      .flags = {"--auto-servernum"},
                      .values = {"--error-file", "--auth-file", "--server-num", "--xauth-protocol",
                                 "--server-args", "--wait"}}},
        {"linux32", {}},
        {"linux64", {}},
        {"torsocks", {}},
        {"torify", {}},
        {"proxychains", {}},
        {"proxychains4", {}},
        {"busybox", {}},
    };
    return table;
}
// clang-format on

bool isDigit(char c)
{
    // Compares with the ASCII digits directly, so the result does not depend on the locale and a
    // negative char is no problem.
    return c >= '0' && c <= '9';
}

} // namespace

// The name is compared as given and with its case, so it must be the bare file name: "/bin/sh"
// matches no row and yields Kind::none.
Kind kindOf(std::string_view programName)
{
    // Built once from kRunners. The keys are views of string literals, which live as long as the
    // program.
    static const std::map<std::string_view, Kind, std::less<>> byName = [] {
        std::map<std::string_view, Kind, std::less<>> names;
        // emplace() keeps the entry that is already there, so if a name stood in the array twice
        // its first row would win.
        for (const auto &entry : kRunners)
            names.emplace(entry.name, entry.kind);
        return names;
    }();
    if (const auto found = byName.find(programName); found != byName.end())
        return found->second;
    // Reached only when no exact name fits. Names that merely contain a stem or continue it with a
    // letter, such as ipython and luajit, therefore need rows of their own in kRunners.
    for (const auto &entry : kVersionedRunners) {
        const std::string_view stem = entry.name;
        if (!programName.starts_with(stem))
            continue;
        const auto rest = programName.substr(stem.size());
        // The empty case comes first because front() must not be called on an empty view.
        // "python3.11" leaves "3.11" and matches, while "perldoc" leaves "doc" and does not.
        if (rest.empty() || isDigit(rest.front()) || rest.front() == '.' || rest.front() == '-')
            return entry.kind;
    }
    return Kind::none;
}

// True for every kind except none, so shells, interpreters, editors and terminals count here as
// well as launchers.
bool runsAnotherProgram(std::string_view programName)
{
    return kindOf(programName) != Kind::none;
}

// Returns the index in `args` of the program that `launcher` starts. Two other results must be
// kept apart: nullopt means that the place cannot be told, and args.size() means that the words
// ended before any program came. A caller has to compare the index with the size before using it.
// For "timeout -k 5 10 sh" the arguments are -k, 5, 10 and sh: -k takes the 5 with it, 10 is the
// one operand, and the result is 3.
std::optional<size_t> programAt(std::string_view launcher, std::span<const Argument> args)
{
    const auto found = layouts().find(launcher);
    // Without a layout there is no telling which words are option values, so no guess is made, as
    // for sudo or xargs.
    if (found == layouts().end())
        return std::nullopt;
    const Layout &layout = found->second;
    size_t operands = 0;
    bool endOfOptions = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const auto &arg = args[i];
        const std::string_view text = arg.text;
        // A lone "-" and an empty word are not options; they count as operands or as the program.
        const bool option = !endOfOptions && text.size() > 1 && text.front() == '-';
        // Only words before "--" have to be known. After it an unknown word is counted like any
        // other, so "nohup --" followed by one gives 1.
        if (!endOfOptions && !arg.known)
            return std::nullopt; // may be an option of any kind
        if (!option) {
            // The search for the equals sign also guards front(): an empty word contains none, so
            // front() is never reached for it. In "env A=1 B=2 sh" both assignments are passed
            // over and the result is 2.
            if (layout.assignments && operands == 0 && text.find('=') != std::string_view::npos &&
                text.front() != '=')
                continue; // env's NAME=value
            // Compared before counting, so with no operands the first plain word is the program,
            // and with one operand the second.
            if (operands == layout.operands)
                return i;
            ++operands;
            continue;
        }
        // The marker itself is passed over without being counted. A second "--" is then a plain
        // word, since nothing is an option any more.
        if (text == "--") {
            endOfOptions = true;
            continue;
        }
        // Has to come before the check of long options below, which knows only those with a value
        // and would give up on a flag.
        if (layout.flags.contains(text))
            continue;
        if (text.starts_with("--")) {
            const auto equals = text.find('=');
            // Without an equals sign the position is npos and the name is the whole word:
            // "--signal=KILL" and "--signal" both give "--signal". Shortened forms such as "--sig"
            // are not resolved and end in nullopt.
            const auto name = text.substr(0, equals);
            if (!layout.values.contains(name))
                return std::nullopt;
            // The value is the next word, which is passed over without being looked at, so it may
            // even be unknown. If it is missing, the index runs past the end, the loop stops and
            // args.size() is returned.
            if (equals == std::string_view::npos)
                ++i;
            continue;
        }
        // Tested before the letters, because digits are not among nice's letters and "-10" would
        // otherwise end in nullopt. The word has at least one character after the hyphen, so the
        // test never passes for lack of characters.
        if (layout.numberOption && std::all_of(text.begin() + 1, text.end(), isDigit))
            continue;
        // Reads a bundle letter by letter. In "env -iu HOME sh" the i is a flag, the u ends the
        // word and so takes HOME, and sh is found at 2.
        for (size_t j = 1; j < text.size(); ++j) {
            if (layout.shortValues.find(text[j]) != std::string_view::npos) {
                if (j + 1 == text.size())
                    ++i;
                // Whatever follows a value letter is its value, not more letters: in "-uHOME" the
                // reading stops after the u.
                break;
            }
            // An unlisted letter might take the next word as its value, which would leave the
            // position of everything after it in doubt.
            if (layout.shortFlags.find(text[j]) == std::string_view::npos)
                return std::nullopt;
        }
    }
    // No program was named, as in "env -i", where the result 1 equals the number of arguments.
    return args.size();
}

} // namespace ondrix::ProgramRunners
