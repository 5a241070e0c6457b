#include "OndrixSystem/Apps/CodeRunners.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace ondrix::CodeRunners {

namespace {

std::string baseName(const std::string &path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Shells, program loaders and terminal emulators (a terminal runs the command it is given, and
// a file given to some of them as one), by exact name.
constexpr std::array kRunners = {
    // Shells.
    "sh", "bash", "rbash", "dash", "zsh", "ksh", "ksh93", "mksh", "pdksh", "fish", "csh", "tcsh",
    "yash", "busybox",
    // Interpreters and loaders without a version in their name.
    "env", "node", "nodejs", "java", "luajit", "wine", "wine64",
    // Terminal emulators.
    "x-terminal-emulator", "xterm", "uxterm", "lxterm", "koi8rxterm", "gnome-terminal",
    "gnome-terminal.wrapper", "kgx", "gnome-console", "ptyxis", "konsole", "yakuake",
    "xfce4-terminal", "xfce4-terminal.wrapper", "lxterminal", "mate-terminal", "qterminal",
    "terminator", "tilix", "sakura", "terminology", "urxvt", "urxvtc", "rxvt", "rxvt-unicode",
    "aterm", "eterm", "Eterm", "st", "stterm", "alacritty", "kitty", "foot", "footclient",
    "wezterm", "wezterm-gui", "guake", "tilda", "cool-retro-term", "deepin-terminal",
    "xdg-terminal-exec", "contour", "termit"};

// Interpreters whose name may carry a version ("python3.11", "perl5.36.0", "tclsh8.6",
// "php8.2-cgi"): the stem alone or followed by a digit, a full stop or a hyphen. A bare prefix
// would also take in document apps such as phpstorm or luakit.
constexpr std::array kVersionedRunners = {"python", "pypy", "perl",  "ruby",
                                          "php",    "lua",  "tclsh", "wish"};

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

} // namespace

std::string programName(const std::vector<std::string> &commandLine)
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
                    return "env";
                next += takesValue(word) ? 2 : 1;
            } else if (word.find('=') != std::string::npos) {
                options = false;
                ++next;
            } else {
                break;
            }
        }
        if (next >= commandLine.size())
            return "env";
        program = next;
    }
    return program < commandLine.size() ? baseName(commandLine[program]) : std::string();
}

bool isCodeRunner(std::string_view programName)
{
    if (std::find(kRunners.begin(), kRunners.end(), programName) != kRunners.end())
        return true;
    return std::any_of(kVersionedRunners.begin(), kVersionedRunners.end(), [&](const char *stem) {
        const std::string_view rest = programName.starts_with(stem)
                                          ? programName.substr(std::string_view(stem).size())
                                          : std::string_view("x");
        return rest.empty() || std::isdigit(uint8_t(rest.front())) || rest.front() == '.' ||
               rest.front() == '-';
    });
}

bool runsCode(const std::vector<std::string> &commandLine)
{
    return isCodeRunner(programName(commandLine));
}

} // namespace ondrix::CodeRunners
