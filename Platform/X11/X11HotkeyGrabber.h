#pragma once
// Global shortcuts on X11: passive key grabs (XGrabKey) on the root window of a display
// connection of its own, read by a thread of its own. Command is Super (Mod4), Option Alt (Mod1),
// Control and Shift themselves. Each combination is grabbed four times, with and without Caps
// Lock and Num Lock, so the lock states do not matter; when the server refuses any of the four
// (another client holds it: BadAccess) the others are let go and the grab fails. The X server
// lets one client grab a combination twice, so a second grab of one this grabber holds fails
// here. Thread-safe: grab and ungrab hand their work to the thread and wait for its answer, so
// the press handler must not call them.

#include "OndrixCore/Foundation/Mutex.h"
#include "OndrixCore/Foundation/ThreadOwner.h"
#include "Platform/HotkeyGrabber.h"

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ondrix {

class X11HotkeyGrabber final : public HotkeyGrabber
{
public:
    // Connects to `displayName` (nullopt: $DISPLAY). Never throws: without a display every grab
    // fails.
    explicit X11HotkeyGrabber(std::optional<std::string> displayName = std::nullopt);
    // Ends the thread (waiting for a handler call in progress) and closes the connection, which
    // lets go of every grab.
    ~X11HotkeyGrabber() override;

    X11HotkeyGrabber(const X11HotkeyGrabber &) = delete;
    X11HotkeyGrabber &operator=(const X11HotkeyGrabber &) = delete;

    void setPressHandler(PressHandler handler) override;
    bool grab(uint32_t id, const HotkeySpec &spec) override;
    void ungrab(uint32_t id) override;

private:
    struct Connection;

    // Runs `work` on the thread with the connection and returns its answer; false when the
    // thread is not running.
    bool runOnThread(std::function<bool(Connection &)> work);
    void serve(std::stop_token stop);

    struct Command;

    Mutex m_mutex;
    PressHandler m_handler ONDRIX_GUARDED_BY(m_mutex);
    std::deque<std::shared_ptr<Command>> m_commands ONDRIX_GUARDED_BY(m_mutex);
    bool m_serving ONDRIX_GUARDED_BY(m_mutex) = false;
    // Used only by the thread once it runs, but for its wake-up descriptor.
    std::unique_ptr<Connection> m_connection;
    ThreadOwner m_threads; // last: the thread ends before the connection closes
};

} // namespace ondrix
