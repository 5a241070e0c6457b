#pragma once
// The body of `ondrix-open`, the program the open-app tool runs in place of the system's `open`:
//
//   ondrix-open [-a NAME | -b ID] [TARGET]
//
// -a NAME picks the desktop entry whose file id or Name= equals NAME ignoring case; -b ID the
// entry ID.desktop. With a target the entry's app is started on it (gio launch); without one a
// running window of the app is activated, else the app is started. A target alone goes to the
// desktop's default app for its type or scheme, as xdg-mime names it, started on it the same
// way, so that the app checked is the app that opens it. The target is the last argument: a URL
// ("scheme:...") or a path, relative ones taken from the current folder; a "file:" URL is handed
// on as the path it names.
//
// Launchers run detached: in a new session with standard input and output on the null device,
// so the app they start never holds the caller. The program waits only for the launcher, and
// exits 0, or prints why it cannot open and exits 1. The tool that runs it needs no approval,
// so nothing it opens may run code or act for the user: it never hands a launcher a program, a
// desktop entry, a file on another host, a target with control characters, or a link of
// Ondrix's own or one that carries a script (javascript:, vbscript:, data:); and it gives a
// target only to an app, chosen or default, whose entry's program is known not to run it, whose
// command line holds nothing but that program, options without a value and the target, and
// that does not run in a terminal (CodeRunners).
//
// Pure decisions in plan(); perform() acts. Both may be called from any thread.

#include "Platform/DesktopEntries.h"
#include "Platform/RunningApplications.h"

#include <ostream>
#include <string>
#include <variant>
#include <vector>

namespace ondrix {

namespace OpenCommand {

inline constexpr const char *kGio = "/usr/bin/gio";
inline constexpr const char *kXdgMime = "/usr/bin/xdg-mime";
inline constexpr const char *kUsage = "Usage: ondrix-open [-a NAME | -b ID] [TARGET]";

// How long to wait for a launcher; one still running by then has started the app.
inline constexpr double kLauncherGrace = 5;

// How long xdg-mime may take to name a type or a default app.
inline constexpr double kQueryTimeout = 10;

// A launcher to start detached: its full command line.
struct Launch
{
    std::vector<std::string> command;
    friend bool operator==(const Launch &, const Launch &) = default;
};

// A running app to bring to the front.
struct Activation
{
    RunningApplication application;
    friend bool operator==(const Activation &, const Activation &) = default;
};

// Why nothing can be opened: the line to print.
struct Refusal
{
    std::string message;
    friend bool operator==(const Refusal &, const Refusal &) = default;
};

using Plan = std::variant<Launch, Activation, Refusal>;

// What `ondrix-open arguments...` does. Reads the file system for the target and the app's
// program; asks `running` only for an app without a target; runs `xdgMime` (tests pass a fake)
// only for a target alone, to find its default app. Blocks up to twice kQueryTimeout.
Plan plan(const std::vector<std::string> &arguments, const DesktopEntries &entries,
          RunningApplications &running, const std::string &xdgMime = kXdgMime);

// Carries a plan out and returns the exit status; a refusal and a launcher that cannot be
// started are printed to `errors`. Blocks up to kLauncherGrace.
int perform(const Plan &plan, RunningApplications &running, std::ostream &errors);

} // namespace OpenCommand

} // namespace ondrix
