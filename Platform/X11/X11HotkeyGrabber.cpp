#include "Platform/X11/X11HotkeyGrabber.h"

#include "OndrixCore/Foundation/StopWake.h"
#include "Platform/X11/MacKeyCodes.h"
#include "Platform/X11/XlibConnection.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <algorithm>
#include <future>
#include <map>
#include <set>
#include <vector>

namespace ondrix {

namespace {

// The X modifiers of a Carbon mask; bits of no global shortcut (Caps Lock, ...) are left out.
unsigned xModifiers(uint32_t carbonModifiers)
{
    unsigned modifiers = 0;
    if (carbonModifiers & HotkeySpec::kCommand)
        modifiers |= Mod4Mask;
    if (carbonModifiers & HotkeySpec::kOption)
        modifiers |= Mod1Mask;
    if (carbonModifiers & HotkeySpec::kControl)
        modifiers |= ControlMask;
    if (carbonModifiers & HotkeySpec::kShift)
        modifiers |= ShiftMask;
    return modifiers;
}

// The eight modifier bits of an event's state (the rest are pointer buttons).
constexpr unsigned kModifierBits =
    ShiftMask | LockMask | ControlMask | Mod1Mask | Mod2Mask | Mod3Mask | Mod4Mask | Mod5Mask;

} // namespace

struct X11HotkeyGrabber::Command
{
    std::function<bool(Connection &)> work;
    std::promise<bool> answer;
};

struct X11HotkeyGrabber::Connection
{
    struct Grab
    {
        unsigned keycode = 0;
        unsigned modifiers = 0;
        unsigned numLock = 0;             // the Num Lock modifier when it was grabbed
        std::vector<unsigned> lockStates; // the lock bits grabbed with it
    };

    Display *display = nullptr;
    Window root = 0;
    std::stop_source stop; // asks the thread to stop
    // Readable on a stop, and woken by hand for each command; the thread drains it.
    const StopWake wake{stop.get_token()};
    std::map<uint32_t, Grab> grabs;
    std::set<unsigned> keysDown; // keys of a combination that fired and is not yet released

    ~Connection() { closeOwnDisplay(display); }

    // The modifier that Num Lock sets in this keyboard map (Mod2 as a rule); 0 without one.
    unsigned numLockMask() const { return XkbKeysymToModifiers(display, XK_Num_Lock); }

    bool grab(uint32_t id, const HotkeySpec &spec)
    {
        if (grabs.count(id) != 0)
            return false;
        if (spec.keyCode > 0xFFFF)
            return false;
        const std::optional<uint32_t> keysym = keysymForMacKeyCode(uint16_t(spec.keyCode));
        if (!keysym)
            return false;
        const unsigned keycode = XKeysymToKeycode(display, *keysym);
        if (keycode == 0)
            return false; // the keyboard map has no such key
        Grab added{keycode, xModifiers(spec.modifiers), numLockMask(), {}};
        for (const auto &[other, held] : grabs) {
            if (held.keycode == added.keycode && held.modifiers == added.modifiers)
                return false;
        }

        std::vector<unsigned> lockStates{0, LockMask};
        if (added.numLock != 0 && added.numLock != LockMask) {
            lockStates.push_back(added.numLock);
            lockStates.push_back(LockMask | added.numLock);
        }
        // Each grab is checked before the next: the server refuses one request of several
        // without saying which unless asked request by request.
        XRequestCheck check(display);
        for (const unsigned lockState : lockStates) {
            XGrabKey(display, int(keycode), added.modifiers | lockState, root, False, GrabModeAsync,
                     GrabModeAsync);
            if (check.sync() != 0) {
                release(added);
                return false;
            }
            added.lockStates.push_back(lockState);
        }
        grabs.emplace(id, std::move(added));
        return true;
    }

    void ungrab(uint32_t id)
    {
        const auto found = grabs.find(id);
        if (found == grabs.end())
            return;
        release(found->second);
        // Its release would no longer reach us.
        keysDown.erase(found->second.keycode);
        grabs.erase(found);
    }

    void release(const Grab &grab)
    {
        for (const unsigned lockState : grab.lockStates)
            XUngrabKey(display, int(grab.keycode), grab.modifiers | lockState, root);
        XSync(display, False);
    }

    // The id of the combination a key press is, when it is one of ours and not a repeat.
    std::optional<uint32_t> pressed(const XKeyEvent &event)
    {
        for (const auto &[id, grab] : grabs) {
            const unsigned state = event.state & kModifierBits & ~(LockMask | grab.numLock);
            if (grab.keycode != event.keycode || grab.modifiers != state)
                continue;
            // Auto-repeat arrives as presses without releases (detectable auto-repeat).
            if (!keysDown.insert(event.keycode).second)
                return std::nullopt;
            return id;
        }
        return std::nullopt;
    }
};

X11HotkeyGrabber::X11HotkeyGrabber(std::optional<std::string> displayName)
{
    auto connection = std::make_unique<Connection>();
    connection->display = openOwnDisplay(displayName ? displayName->c_str() : nullptr);
    if (!connection->display)
        return;
    connection->root = DefaultRootWindow(connection->display);
    // A held key repeats as presses only, not as release-press pairs that would look like new
    // presses.
    Bool detectable = False;
    XkbSetDetectableAutoRepeat(connection->display, True, &detectable);
    if (!connection->wake.isValid())
        return;
    m_connection = std::move(connection);
    m_serving = true;
    m_threads.start([this](std::stop_token stop) { serve(stop); }, m_connection->stop);
}

// The thread owner, declared last, ends the thread before the connection closes.
X11HotkeyGrabber::~X11HotkeyGrabber() = default;

void X11HotkeyGrabber::setPressHandler(PressHandler handler)
{
    MutexLock lock(m_mutex);
    m_handler = std::move(handler);
}

bool X11HotkeyGrabber::grab(uint32_t id, const HotkeySpec &spec)
{
    return runOnThread([id, spec](Connection &connection) { return connection.grab(id, spec); });
}

void X11HotkeyGrabber::ungrab(uint32_t id)
{
    runOnThread([id](Connection &connection) {
        connection.ungrab(id);
        return true;
    });
}

bool X11HotkeyGrabber::runOnThread(std::function<bool(Connection &)> work)
{
    auto command = std::make_shared<Command>();
    command->work = std::move(work);
    std::future<bool> answer = command->answer.get_future();
    {
        MutexLock lock(m_mutex);
        if (!m_serving)
            return false;
        m_commands.push_back(command);
    }
    m_connection->wake.wake();
    return answer.get();
}

void X11HotkeyGrabber::serve(std::stop_token stop)
{
    // Only this thread uses the display: Xlib's replies and events then need no coordination.
    Connection &connection = *m_connection;
    Display *display = connection.display;
    const int wakeFd = connection.wake.fd();

    while (!stop.stop_requested()) {
        for (;;) {
            std::shared_ptr<Command> command;
            {
                MutexLock lock(m_mutex);
                if (m_commands.empty())
                    break;
                command = std::move(m_commands.front());
                m_commands.pop_front();
            }
            command->answer.set_value(command->work(connection));
        }
        // Commands wait for replies, which read whatever events came first into Xlib's queue:
        // the queue is emptied before the next wait on the socket.
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == KeyRelease) {
                connection.keysDown.erase(event.xkey.keycode);
                continue;
            }
            if (event.type == MappingNotify) {
                XRefreshKeyboardMapping(&event.xmapping);
                continue;
            }
            if (event.type != KeyPress)
                continue;
            const std::optional<uint32_t> id = connection.pressed(event.xkey);
            if (!id)
                continue;
            PressHandler handler;
            {
                MutexLock lock(m_mutex);
                handler = m_handler;
            }
            if (handler)
                handler(*id);
        }
        const XWait wait = waitForEventsOrWake(display, wakeFd);
        // Re-armed for the next command; a stop drained with it is seen by the loop's test.
        if (wait.woken)
            connection.wake.drain();
        if (wait.over)
            break;
    }

    // Callers still waiting get their refusal; later ones are refused at once.
    std::deque<std::shared_ptr<Command>> unanswered;
    {
        MutexLock lock(m_mutex);
        m_serving = false;
        unanswered.swap(m_commands);
    }
    for (const auto &command : unanswered)
        command->answer.set_value(false);
}

} // namespace ondrix
