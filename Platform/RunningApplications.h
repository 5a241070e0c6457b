#pragma once
// The applications the user is running, as a task bar would show them, and a way to bring one
// to the front. Implementations are thread-safe; calls block briefly on the desktop connection.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ondrix {

struct RunningApplication
{
    // What the user knows it as: the name of its desktop entry, else its window class.
    std::string name;
    // The desktop file id of its entry, when one is known.
    std::optional<std::string> desktopEntryID;
    // The process that owns its windows, when the windows say so.
    std::optional<int64_t> processID;
    // One of its windows, the one to bring to the front.
    uint64_t window = 0;

    friend bool operator==(const RunningApplication &, const RunningApplication &) = default;
};

class RunningApplications
{
public:
    virtual ~RunningApplications() = default;

    // One entry per process with ordinary windows (the ones a task bar lists), in the window
    // manager's order; this program's own windows are left out. Empty when no desktop can be
    // reached.
    virtual std::vector<RunningApplication> regularApplications() = 0;

    // Asks the window manager to activate the application's window (raise, unminimize, focus).
    // False when the request could not be sent.
    virtual bool activate(const RunningApplication &application) = 0;
};

} // namespace ondrix
