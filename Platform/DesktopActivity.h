#pragma once
// What the user is doing at the desktop right now: the application in front and how long no
// keyboard, mouse or other input has come. Implementations are thread-safe; calls block
// briefly on the desktop connection.

#include <limits>
#include <memory>
#include <string>

namespace ondrix {

// The application that owns the active window.
struct FrontmostApplication
{
    std::string name;     // as the running applications name it; "" when nothing is in front
    std::string bundleID; // its desktop file id, else its window class; "" when nothing is
                          // in front

    friend bool operator==(const FrontmostApplication &, const FrontmostApplication &) = default;
};

class DesktopActivity
{
public:
    // What idleSeconds() gives when no desktop can tell: never a time that looks like activity.
    static constexpr double kUnknownIdle = std::numeric_limits<double>::infinity();

    virtual ~DesktopActivity() = default;

    // Two empty strings when no window is active or no desktop can be reached.
    virtual FrontmostApplication frontmost() = 0;

    // Seconds since the last input event of any kind; kUnknownIdle when it cannot be read.
    virtual double idleSeconds() = 0;

    // This session's desktop, over a connection of its own.
    static std::shared_ptr<DesktopActivity> forDesktop();
};

} // namespace ondrix
