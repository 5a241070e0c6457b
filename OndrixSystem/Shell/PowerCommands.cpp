#include "OndrixSystem/Shell/PowerCommands.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <initializer_list>
#include <span>
#include <string>

namespace ondrix::PowerCommands {

namespace {

using ShellSyntax::Word;

// The systemd targets that switch the computer off, restart it, or stop the desktop (rescue and
// emergency leave a text console alone), by their names and the run levels that alias them.
bool isPowerTarget(std::string_view name)
{
    if (name.ends_with(".target"))
        name.remove_suffix(7);
    static constexpr std::array<std::string_view, 13> kTargets = {
        "poweroff", "reboot", "halt",         "kexec",     "soft-reboot", "rescue",   "emergency",
        "shutdown", "exit",   "ctrl-alt-del", "runlevel0", "runlevel1",   "runlevel6"};
    return std::find(kTargets.begin(), kTargets.end(), name) != kTargets.end();
}

// A literal word that may name several units: a glob may take in a power target.
bool isUnitPattern(std::string_view name)
{
    return name.find_first_of("*?[") != std::string_view::npos;
}

// The verb of a systemd tool (the first word that is no option nor an option's value) and the
// words after it. `valued`: the options whose value is the next word.
struct Verb
{
    const Word *word = nullptr;
    std::span<const Word> operands;
};

Verb verbOf(std::span<const Word> args, std::string_view shortValued,
            std::initializer_list<std::string_view> longValued)
{
    for (size_t i = 0; i < args.size(); ++i) {
        const auto &word = args[i];
        const std::string_view text = word.value;
        if (!word.literal || !text.starts_with('-') || text == "-")
            return {&word, args.subspan(i + 1)};
        if (text == "--")
            return i + 1 < args.size() ? Verb{&args[i + 1], args.subspan(i + 2)} : Verb{};
        if (text.starts_with("--")) {
            if (text.find('=') == std::string_view::npos &&
                std::find(longValued.begin(), longValued.end(), text) != longValued.end())
                ++i;
            continue;
        }
        // A cluster of short options: the first that takes a value takes the rest of the word,
        // or the next word.
        for (size_t j = 1; j < text.size(); ++j) {
            if (shortValued.find(text[j]) != std::string_view::npos) {
                if (j + 1 == text.size())
                    ++i;
                break;
            }
        }
    }
    return {};
}

bool isOneOf(std::string_view value, std::initializer_list<std::string_view> names)
{
    return std::find(names.begin(), names.end(), value) != names.end();
}

bool systemctlEnds(std::span<const Word> args)
{
    const auto verb = verbOf(args, "tpPsHMnoT",
                             {"--type",
                              "--property",
                              "--state",
                              "--signal",
                              "--kill-whom",
                              "--kill-value",
                              "--host",
                              "--machine",
                              "--lines",
                              "--output",
                              "--job-mode",
                              "--root",
                              "--image",
                              "--what",
                              "--when",
                              "--boot-loader-entry",
                              "--boot-loader-menu",
                              "--reboot-argument",
                              "--message",
                              "--preset-mode",
                              "--timestamp",
                              "--check-inhibitors",
                              "--drop-in",
                              "--image-policy",
                              "--root-shift"});
    if (!verb.word)
        return false;
    if (!verb.word->literal)
        return true;
    const std::string_view name = verb.word->value;
    if (isOneOf(name, {"poweroff", "reboot", "halt", "kexec", "soft-reboot", "rescue", "emergency",
                       "exit", "switch-root"}))
        return true;
    if (!isOneOf(name, {"isolate", "start", "restart", "try-restart", "reload-or-restart",
                        "try-reload-or-restart", "force-reload", "enqueue"}))
        return false;
    return std::any_of(verb.operands.begin(), verb.operands.end(), [](const Word &word) {
        return !word.literal || isPowerTarget(word.value) || isUnitPattern(word.value);
    });
}

bool loginctlEnds(std::span<const Word> args)
{
    const auto verb = verbOf(args, "pPsHMno",
                             {"--property", "--signal", "--kill-whom", "--kill-value", "--host",
                              "--machine", "--lines", "--output", "--when", "--what"});
    if (!verb.word)
        return false;
    if (!verb.word->literal)
        return true;
    return isOneOf(verb.word->value,
                   {"poweroff", "reboot", "halt", "kexec", "soft-reboot", "terminate-session",
                    "terminate-user", "terminate-seat", "kill-session", "kill-user"});
}

// A bus method that switches the computer off, restarts it or ends a session, named alone or at
// the end of its interface ("org.freedesktop.login1.Manager.PowerOff").
bool isPowerMethod(std::string_view text)
{
    if (const auto dot = text.find_last_of("./"); dot != std::string_view::npos)
        text.remove_prefix(dot + 1);
    std::string lower;
    for (const char c : text)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return isOneOf(lower, {"poweroff",
                           "poweroffwithflags",
                           "reboot",
                           "rebootwithflags",
                           "halt",
                           "haltwithflags",
                           "kexec",
                           "kexecwithflags",
                           "softreboot",
                           "terminatesession",
                           "terminateuser",
                           "terminateseat",
                           "killsession",
                           "killuser",
                           "logout",
                           "logoutandshutdown",
                           "logoutandreboot",
                           "shutdown",
                           "requestshutdown",
                           "requestreboot",
                           "exit"});
}

// A word of a bus call that names a power target as a unit it hands on ("string:reboot.target").
bool namesPowerTarget(std::string_view text)
{
    if (const auto colon = text.find_last_of(":="); colon != std::string_view::npos)
        text.remove_prefix(colon + 1);
    return text.ends_with(".target") && isPowerTarget(text);
}

bool busCallEnds(std::span<const Word> args)
{
    return std::any_of(args.begin(), args.end(), [](const Word &word) {
        if (!word.literal)
            return true;
        std::string_view text = word.value;
        if (const auto equals = text.find('='); text.starts_with('-') && equals != text.npos)
            text.remove_prefix(equals + 1);
        return isPowerMethod(text) || namesPowerTarget(text);
    });
}

} // namespace

bool endsSessionOrPower(std::string_view program, std::span<const Word> args)
{
    if (isOneOf(program, {"poweroff", "shutdown", "reboot", "halt", "kexec", "openrc-shutdown",
                          "gnome-session-quit", "cinnamon-session-quit", "xfce4-session-logout",
                          "lxqt-leave", "lxsession-logout"}))
        return true;
    if (program == "systemctl")
        return systemctlEnds(args);
    if (program == "loginctl")
        return loginctlEnds(args);
    if (program == "telinit" || program == "init") {
        // Any run level; asking for help or the version changes nothing.
        return std::any_of(args.begin(), args.end(), [](const Word &word) {
            return !word.literal || !(word.value == "--help" || word.value == "--version");
        });
    }
    if (isOneOf(program,
                {"busctl", "gdbus", "dbus-send", "qdbus", "qdbus6", "qdbus-qt5", "qdbus-qt6"}))
        return busCallEnds(args);
    return false;
}

} // namespace ondrix::PowerCommands
