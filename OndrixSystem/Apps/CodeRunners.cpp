#include "OndrixSystem/Apps/CodeRunners.h"

#include "Platform/DesktopEntries.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <unistd.h>

namespace ondrix::CodeRunners {

namespace {

std::string baseName(const std::string &path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Programs that run what they are given, by exact name. A plain array: deducing a std::array of
// this many elements exceeds clang's limit on a fold expression's length.
constexpr const char *kRunners[] = {
    // Shells.
    "sh", "bash", "rbash", "dash", "zsh", "ksh", "ksh93", "mksh", "pdksh", "fish", "csh", "tcsh",
    "yash", "posh", "rc", "es", "scsh", "xonsh", "elvish", "nu", "osh", "ysh", "pwsh", "powershell",
    "busybox", "toybox",
    // Interpreters and loaders without a version in their name.
    "env", "node", "nodejs", "deno", "bun", "java", "jshell", "jrunscript", "kotlin", "scala",
    "groovy", "clojure", "luajit", "texlua", "wine", "wine64", "wine-stable", "mono", "dotnet", "R",
    "Rscript", "julia", "octave", "octave-cli", "scilab", "racket", "sbcl", "clisp", "ecl", "gst",
    "ocaml", "ocamlrun", "ghci", "runghc", "runhaskell", "erl", "escript", "elixir", "iex", "swipl",
    "gforth", "ipython", "ipython3", "jupyter", "expect", "jimsh", "gnuplot", "maxima", "dc",
    "dosbox", "qemu-i386", "qemu-x86_64", "qemu-arm", "qemu-aarch64",
    // Programs that run a file they are given as their script, macro or build file.
    "awk", "gawk", "mawk", "nawk", "original-awk", "busybox-awk", "sed", "m4", "ed", "red", "make",
    "gmake", "bmake", "pmake", "ninja", "samu", "cmake", "ctest", "cpack", "meson", "muon", "scons",
    "rake", "gradle", "ant", "mvn", "gdb", "gdb-multiarch", "lldb", "xdotool", "ansible-playbook",
    "npx", "npm", "yarn", "pnpm", "cargo", "go", "run-parts",
    // Editors whose options source a file as their own script (-S, -s, -u): the terminal ones,
    // which no app without a terminal needs.
    "vi", "vim", "ex", "view", "rvim", "rview", "vimdiff", "vim.basic", "vim.tiny", "vim.nox",
    "nvim",
    // Launchers that start another program, or hand the target on to one Ondrix has not
    // checked.
    "nice", "nohup", "setsid", "timeout", "stdbuf", "ionice", "chrt", "taskset", "numactl",
    "prlimit", "setpriv", "unshare", "nsenter", "chroot", "schroot", "sudo", "pkexec", "doas", "su",
    "runuser", "systemd-run", "systemd-inhibit", "dbus-launch", "dbus-run-session", "xvfb-run",
    "torsocks", "torify", "proxychains", "proxychains4", "tsocks", "strace", "ltrace", "valgrind",
    "time", "catchsegv", "fakeroot", "faketime", "bwrap", "firejail", "flatpak", "flatpak-spawn",
    "snap", "distrobox", "toolbox", "docker", "podman", "xargs", "find", "watch", "parallel",
    "script", "at", "batch", "gtk-launch", "gio", "xdg-open", "exo-open", "kde-open", "kde-open5",
    "kioclient", "kioclient5", "kstart", "kstart5", "mimeopen", "run-mailcap", "see",
    "sensible-browser", "sensible-editor", "sensible-pager", "appimage-run", "steam-run", "uwsm",
    "app2unit", "setarch", "linux32", "linux64", "i386", "x86_64", "uname26", "ssh-agent", "flock",
    "sg", "runcon", "capsh", "start-stop-daemon",
    // Terminal emulators.
    "x-terminal-emulator", "xterm", "uxterm", "lxterm", "koi8rxterm", "gnome-terminal",
    "gnome-terminal.wrapper", "kgx", "gnome-console", "ptyxis", "konsole", "yakuake",
    "xfce4-terminal", "xfce4-terminal.wrapper", "lxterminal", "mate-terminal", "qterminal",
    "terminator", "tilix", "sakura", "terminology", "urxvt", "urxvtc", "rxvt", "rxvt-unicode",
    "aterm", "eterm", "Eterm", "st", "stterm", "alacritty", "kitty", "foot", "footclient",
    "wezterm", "wezterm-gui", "guake", "tilda", "cool-retro-term", "deepin-terminal",
    "xdg-terminal-exec", "contour", "termit", "tmux", "screen"};

// Programs whose name may carry a version ("python3.11", "perl5.36.0", "tclsh8.6",
// "php8.2-cgi", the program loader "ld-linux-x86-64.so.2" or "ld.so"): the stem alone or followed
// by a digit, a full stop or a hyphen. A bare prefix would also take in document apps such as
// phpstorm or luakit. qmake ("qmake6", "qmake-qt5") runs a project file's system() calls.
constexpr std::array kVersionedRunners = {"python", "pypy", "perl",  "ruby", "php",  "lua",
                                          "tclsh",  "wish", "guile", "ld",   "qmake"};

// Whether env's option `word` takes the next word as its value.
bool takesValue(const std::string &word)
{
    return word == "-u" || word == "--unset" || word == "-C" || word == "--chdir";
}

// Whether `word` is an option of env that changes only the environment or the folder.
bool isPlainOption(const std::string &word)
{
    return word == "-" || word == "-i" || word == "--ignore-environment" || takesValue(word) ||
           (word.size() > 2 && (word.starts_with("-u") || word.starts_with("-C"))) ||
           word.starts_with("--unset=") || word.starts_with("--chdir=");
}

// The index of the program word; nullopt when the command line is empty or env builds the
// command itself or has none (env then counts as the program).
std::optional<size_t> programIndex(const std::vector<std::string> &commandLine)
{
    size_t program = 0;
    while (program < commandLine.size() && baseName(commandLine[program]) == "env") {
        // Skip the words env reads itself: options first, then assignments, then its command.
        size_t next = program + 1;
        bool options = true;
        while (next < commandLine.size()) {
            const std::string &word = commandLine[next];
            if (options && word == "--") {
                options = false;
                ++next;
            } else if (options && word.starts_with("-")) {
                // -S and the like make env build the command itself: stay with env.
                if (!isPlainOption(word))
                    return std::nullopt;
                next += takesValue(word) ? 2 : 1;
            } else if (word.find('=') != std::string::npos) {
                options = false;
                ++next;
            } else {
                break;
            }
        }
        if (next >= commandLine.size())
            return std::nullopt;
        program = next;
    }
    if (program >= commandLine.size())
        return std::nullopt;
    return program;
}

// Whether a launcher could start the file at `path`.
bool isStartable(const std::filesystem::path &path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

// Where a launcher finds `word`: the path itself when it holds a slash, else the first file of
// that name it could start in the folders of $PATH (unset: "/bin:/usr/bin:.", as GLib reads
// it; an empty folder is the current one). nullopt when there is none.
std::optional<std::filesystem::path> findProgram(const std::string &word)
{
    if (word.find('/') != std::string::npos)
        return isStartable(word) ? std::optional<std::filesystem::path>(word) : std::nullopt;
    if (word.empty())
        return std::nullopt;
    const char *variable = std::getenv("PATH");
    const std::string folders = variable ? variable : "/bin:/usr/bin:.";
    size_t start = 0;
    while (start <= folders.size()) {
        const size_t end = std::min(folders.find(':', start), folders.size());
        const std::string folder = folders.substr(start, end - start);
        const auto candidate = std::filesystem::path(folder.empty() ? "." : folder) / word;
        if (isStartable(candidate))
            return candidate;
        start = end + 1;
    }
    return std::nullopt;
}

// Whether the file begins as a compiled program (ELF) does. Scripts (a "#!" line names the
// program that runs them) and anything else run through a program Ondrix has not checked.
bool isCompiledProgram(const std::filesystem::path &file)
{
    constexpr std::array kMagic = {'\x7f', 'E', 'L', 'F'};
    std::ifstream stream(file, std::ios::binary);
    std::array<char, kMagic.size()> start{};
    return stream.read(start.data(), start.size()) && start == kMagic;
}

// Whether `word` is written as an option that takes no value: one or two hyphens and a name of
// letters, digits, hyphens and underscores ("-b", "--new-window"), or "--" alone. A value glued
// on ("--config=x", "-S%f") or any other character makes it something else.
bool isOptionWithoutValue(std::string_view word)
{
    if (word == "--")
        return true;
    const size_t dashes = word.starts_with("--") ? 2 : word.starts_with("-") ? 1 : 0;
    if (dashes == 0 || word.size() == dashes)
        return false;
    // ASCII only, whatever the locale.
    return std::all_of(word.begin() + dashes, word.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_';
    });
}

} // namespace

std::optional<std::string> otherWord(const std::vector<std::string> &commandLine)
{
    bool targetSeen = false;
    for (size_t i = 1; i < commandLine.size(); ++i) {
        const std::string &word = commandLine[i];
        if (isOptionWithoutValue(word))
            continue;
        if (isTargetFieldCode(word) && !targetSeen) {
            targetSeen = true;
            continue;
        }
        return word;
    }
    return std::nullopt;
}

std::string programName(const std::vector<std::string> &commandLine)
{
    if (commandLine.empty())
        return {};
    const auto index = programIndex(commandLine);
    return index ? baseName(commandLine[*index]) : std::string("env");
}

bool isCodeRunner(std::string_view programName)
{
    if (std::find(std::begin(kRunners), std::end(kRunners), programName) != std::end(kRunners))
        return true;
    return std::any_of(kVersionedRunners.begin(), kVersionedRunners.end(), [&](const char *stem) {
        const std::string_view rest = programName.starts_with(stem)
                                          ? programName.substr(std::string_view(stem).size())
                                          : std::string_view("x");
        return rest.empty() || std::isdigit(uint8_t(rest.front())) || rest.front() == '.' ||
               rest.front() == '-';
    });
}

ProgramCheck checkProgram(const std::vector<std::string> &commandLine)
{
    if (commandLine.empty())
        return {Verdict::unchecked, ""};
    const auto index = programIndex(commandLine);
    if (!index)
        return {Verdict::runsCode, commandLine.front()};
    const std::string &word = commandLine[*index];
    if (isCodeRunner(baseName(word)))
        return {Verdict::runsCode, word};

    const auto found = findProgram(word);
    if (!found)
        return {Verdict::unchecked, word};
    std::error_code error;
    const auto file = std::filesystem::canonical(*found, error);
    if (error)
        return {Verdict::unchecked, word};
    // A link's own name (x-terminal-emulator, awk) and the file it leads to (xterm, mawk).
    if (isCodeRunner(file.filename().string()) || !isCompiledProgram(file))
        return {Verdict::runsCode, word};
    return {Verdict::showsTarget, word};
}

} // namespace ondrix::CodeRunners
