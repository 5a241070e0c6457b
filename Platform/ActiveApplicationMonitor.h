#pragma once
// Follows the application the user works in: the one whose window the desktop has made active.
// Each change is reported from the monitor's own thread; bringing an application back to the
// front is asked of the window manager. Implementations are thread-safe.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace ondrix {

// The application behind the active window.
struct ActiveApplication
{
    // What the user knows it as, named the way RunningApplications names it: its desktop
    // entry's name, else its window class.
    std::string name;
    // The process that owns the window, when the window says so.
    std::optional<int64_t> processID;
    // The class part of the window's WM_CLASS; empty when it has none.
    std::string windowClass;
    uint64_t window = 0;

    friend bool operator==(const ActiveApplication &, const ActiveApplication &) = default;
};

class ActiveApplicationMonitor
{
public:
    // Called on the monitor's thread with the application now active, nullopt when no window is.
    using Handler = std::function<void(const std::optional<ActiveApplication> &application)>;

    // Stops watching: no call of the handler is running or follows once this returns.
    virtual ~ActiveApplicationMonitor() = default;

    // Starts watching. The handler is called first with the application active now, then after
    // every change. Call at most once; returns false when no desktop can be reached, and the
    // handler is then never called.
    virtual bool start(Handler handler) = 0;

    // Asks the window manager to bring a window of process `processID` to the front: the one
    // last seen active, else the first it lists. False when the process has no window or the
    // request could not be sent. Blocks briefly on the desktop.
    virtual bool activate(int64_t processID) = 0;
};

} // namespace ondrix
