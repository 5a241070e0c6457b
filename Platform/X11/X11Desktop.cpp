#include "Platform/X11/X11Desktop.h"

#include "OndrixCore/Foundation/Error.h"
#include "OndrixCore/Foundation/UTF8.h"
#include "Platform/X11/MacKeyCodes.h"
#include "Platform/X11/XImagePixels.h"
#include "Platform/X11/XlibConnection.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xcomposite.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/shape.h>
#include <X11/keysym.h>
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <set>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace ondrix {
namespace {

// A monitor in root coordinates.
struct Monitor
{
    uint32_t id = 0;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    friend bool operator==(const Monitor &, const Monitor &) = default;
};

// Synthesized input: the Command key and the Command flag press Control (see the header).
KeySym synthesisKeysym(uint16_t macKeyCode)
{
    if (macKeyCode == 55)
        return XK_Control_L;
    if (macKeyCode == 54)
        return XK_Control_R;
    const std::optional<uint32_t> keysym = keysymForMacKeyCode(macKeyCode);
    return keysym ? static_cast<KeySym>(*keysym) : NoSymbol;
}

std::vector<KeySym> flagKeysyms(uint64_t flags)
{
    std::vector<KeySym> keysyms;
    if (flags & (EventFlags::command | EventFlags::control))
        keysyms.push_back(XK_Control_L);
    if (flags & EventFlags::option)
        keysyms.push_back(XK_Alt_L);
    if (flags & EventFlags::shift)
        keysyms.push_back(XK_Shift_L);
    return keysyms;
}

// The keysym X uses for a Unicode scalar: Latin-1 keysyms equal their code points; everything
// else has the Unicode keysym range.
KeySym keysymForCodePoint(char32_t c)
{
    switch (c) {
    case U'\t':
        return XK_Tab;
    case U'\n':
    case U'\r':
        return XK_Return;
    case U'\b':
        return XK_BackSpace;
    case 0x1b:
        return XK_Escape;
    default:
        break;
    }
    if ((c >= 0x20 && c <= 0x7e) || (c >= 0xa0 && c <= 0xff))
        return static_cast<KeySym>(c);
    return static_cast<KeySym>(0x01000000 | c);
}

} // namespace

struct X11Desktop::State
{
    Display *display = nullptr;
    Window root = 0;
    int screen = 0;
    bool hasXTest = false;
    bool hasRandR = false;
    bool hasXFixes = false;
    bool hasShape = false;
    bool redirected = false; // the root's children are composited by the server (Composite)
    Atom wmPid = 0;
    int randrEventBase = 0;

    uint64_t generation = 0;
    std::vector<Monitor> monitors; // main first
    bool monitorsRead = false;

    // MIT-SHM: pictures are read into one shared segment, attached by the server once and kept
    // for the next pictures, instead of megabytes over the connection into fresh memory.
    bool shmAvailable = false; // a local server with the extension, and nothing has failed
    XShmSegmentInfo shm{};     // shmaddr null while no segment is attached
    size_t shmSize = 0;

    std::vector<KeyCode> spareKeycodes;            // without any keysym when we connected
    std::vector<std::pair<KeyCode, KeySym>> bound; // spare codes in use, least recent first
    std::vector<KeyCode> heldKeys;                 // pressed by a key-down, not yet released
    std::vector<unsigned> heldButtons;

    void detachShm()
    {
        if (!shm.shmaddr)
            return;
        XShmDetach(display, &shm);
        XSync(display, False);
        shmdt(shm.shmaddr);
        shm = {};
        shmSize = 0;
    }

    // A segment of at least `bytes` attached by the server; false when none can be had.
    bool attachShm(size_t bytes)
    {
        if (shm.shmaddr && shmSize >= bytes)
            return true;
        detachShm();
        // Readable by this user only: the segment holds pictures of the screen.
        const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (id < 0)
            return false;
        void *address = shmat(id, nullptr, 0);
        if (address == reinterpret_cast<void *>(-1)) {
            shmctl(id, IPC_RMID, nullptr);
            return false;
        }
        shm.shmid = id;
        shm.shmaddr = static_cast<char *>(address);
        shm.readOnly = False;
        const bool attached = XShmAttach(display, &shm);
        XSync(display, False);
        // Marked for removal once both sides are attached, so it goes with the last detach,
        // however this process ends.
        shmctl(id, IPC_RMID, nullptr);
        if (!attached) {
            shmdt(shm.shmaddr);
            shm = {};
            return false;
        }
        shmSize = bytes;
        return true;
    }

    // The picture of a root region through the shared segment: an image whose data is the
    // segment (set it to null before destroying the image). Null when shared memory cannot be
    // used; a failure turns it off for this connection, and pictures go over the connection.
    XImage *sharedImage(int x, int y, unsigned width, unsigned height)
    {
        if (!shmAvailable)
            return nullptr;
        XImage *image = XShmCreateImage(display, DefaultVisual(display, screen),
                                        unsigned(DefaultDepth(display, screen)), ZPixmap, nullptr,
                                        &shm, width, height);
        if (image && attachShm(size_t(image->bytes_per_line) * height)) {
            image->data = shm.shmaddr;
            // The server refuses a segment it could not attach (an error our handler absorbs),
            // and the call then returns false.
            if (XShmGetImage(display, root, image, x, y, AllPlanes))
                return image;
        }
        if (image) {
            image->data = nullptr;
            XDestroyImage(image);
        }
        shmAvailable = false;
        detachShm();
        return nullptr;
    }

    // Handles what arrived on the connection: layout changes and keyboard map changes.
    void drainEvents()
    {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (hasRandR && (event.type == randrEventBase + RRScreenChangeNotify ||
                             event.type == randrEventBase + RRNotify)) {
                XRRUpdateConfiguration(&event);
                ++generation;
            } else if (event.type == MappingNotify) {
                XRefreshKeyboardMapping(&event.xmapping);
            }
        }
    }

    // Reads the monitors again; a different list counts as a layout change (not every change,
    // a virtual monitor for one, is announced by an event).
    void readMonitors()
    {
        drainEvents();
        std::vector<Monitor> list;
        if (hasRandR) {
            int count = 0;
            XRRMonitorInfo *info = XRRGetMonitors(display, root, True, &count);
            if (info) {
                std::vector<Monitor> primary;
                for (int i = 0; i < count; ++i) {
                    if (info[i].width <= 0 || info[i].height <= 0)
                        continue;
                    const Monitor monitor{static_cast<uint32_t>(info[i].name), info[i].x, info[i].y,
                                          info[i].width, info[i].height};
                    (info[i].primary ? primary : list).push_back(monitor);
                }
                list.insert(list.begin(), primary.begin(), primary.end());
                XRRFreeMonitors(info);
            }
        }
        if (list.empty())
            list.push_back(
                {0, 0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)});
        if (monitorsRead && list != monitors)
            ++generation;
        monitors = std::move(list);
        monitorsRead = true;
    }

    std::pair<int, int> mainOrigin()
    {
        if (!monitorsRead)
            readMonitors();
        return {monitors.front().x, monitors.front().y};
    }

    // A global point in root coordinates; nullopt for coordinates that are not finite.
    std::optional<std::pair<int, int>> toRoot(Point point)
    {
        if (!std::isfinite(point.x) || !std::isfinite(point.y))
            return std::nullopt;
        const auto [originX, originY] = mainOrigin();
        const auto convert = [](double value) {
            return static_cast<int>(std::lround(std::clamp(value, -1e6, 1e6)));
        };
        return std::pair{convert(point.x + originX), convert(point.y + originY)};
    }

    // A key code that produces `keysym` at level 0, binding a spare code when the map has none.
    // 0 when nothing can be bound.
    KeyCode keycodeFor(KeySym keysym, bool *needsShift = nullptr)
    {
        if (needsShift)
            *needsShift = false;
        if (keysym == NoSymbol)
            return 0;
        const KeyCode mapped = XKeysymToKeycode(display, keysym);
        if (mapped != 0) {
            if (XkbKeycodeToKeysym(display, mapped, 0, 0) == keysym)
                return mapped;
            if (needsShift && XkbKeycodeToKeysym(display, mapped, 0, 1) == keysym) {
                *needsShift = true;
                return mapped;
            }
        }
        return bindSpare(keysym);
    }

    KeyCode bindSpare(KeySym keysym)
    {
        for (auto it = bound.begin(); it != bound.end(); ++it) {
            if (it->second == keysym) {
                const auto entry = *it;
                bound.erase(it);
                bound.push_back(entry);
                return entry.first;
            }
        }
        // Each character keeps its own code while codes last, so a receiver that reads the map
        // late still finds what was typed; the least recently used code is reused after that.
        KeyCode code = 0;
        if (bound.size() < spareKeycodes.size()) {
            code = spareKeycodes[bound.size()];
        } else if (!bound.empty()) {
            code = bound.front().first;
            bound.erase(bound.begin());
        } else {
            return 0;
        }
        KeySym keysyms[2] = {keysym, keysym};
        XChangeKeyboardMapping(display, code, 2, keysyms, 1);
        XSync(display, False);
        bound.emplace_back(code, keysym);
        return code;
    }

    bool isHeld(KeyCode code) const
    {
        return std::find(heldKeys.begin(), heldKeys.end(), code) != heldKeys.end();
    }

    // Presses the modifier keys of `flags` that are not down already; returns what it pressed.
    std::vector<KeyCode> pressFlags(uint64_t flags, KeyCode except = 0)
    {
        std::vector<KeyCode> pressed;
        for (KeySym keysym : flagKeysyms(flags)) {
            const KeyCode code = XKeysymToKeycode(display, keysym);
            if (code == 0 || code == except || isHeld(code) ||
                std::find(pressed.begin(), pressed.end(), code) != pressed.end())
                continue;
            XTestFakeKeyEvent(display, code, True, CurrentTime);
            pressed.push_back(code);
        }
        return pressed;
    }

    void releaseFlags(const std::vector<KeyCode> &pressed)
    {
        for (auto it = pressed.rbegin(); it != pressed.rend(); ++it)
            XTestFakeKeyEvent(display, *it, False, CurrentTime);
    }

    // A top-level window emptied out of a picture, and how to put its shape back.
    struct HiddenWindow
    {
        Window window = 0;
        bool wasShaped = false;
        std::vector<XRectangle> shape;
        int ordering = Unsorted;
    };

    // Whether `window` or a window below it (within `depth` levels: a window manager's frame
    // holds the client) carries our process id.
    bool holdsOurWindow(Window window, int depth)
    {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char *data = nullptr;
        if (XGetWindowProperty(display, window, wmPid, 0, 1, False, XA_CARDINAL, &type, &format,
                               &count, &after, &data) == Success &&
            data) {
            const bool ours =
                format == 32 && count == 1 &&
                *reinterpret_cast<unsigned long *>(data) == static_cast<unsigned long>(getpid());
            XFree(data);
            if (ours)
                return true;
        }
        if (depth == 0)
            return false;
        Window rootReturn = 0, parent = 0;
        Window *children = nullptr;
        unsigned int childCount = 0;
        if (!XQueryTree(display, window, &rootReturn, &parent, &children, &childCount))
            return false;
        bool found = false;
        for (unsigned int i = 0; i < childCount && !found; ++i)
            found = holdsOurWindow(children[i], depth - 1);
        if (children)
            XFree(children);
        return found;
    }

    // Grabs the server and empties the bounding shape of every visible top-level window that
    // holds one of ours. The server then paints what lies beneath from the other windows'
    // composited pixmaps (and the root's background), so a picture of the root leaves our
    // windows out. Call showAgain() with the result, which also ungrabs.
    std::vector<HiddenWindow> hideOwnWindows()
    {
        std::vector<HiddenWindow> hidden;
        if (!redirected || !hasShape)
            return hidden;
        XGrabServer(display);
        Window rootReturn = 0, parent = 0;
        Window *children = nullptr;
        unsigned int childCount = 0;
        if (XQueryTree(display, root, &rootReturn, &parent, &children, &childCount)) {
            for (unsigned int i = 0; i < childCount; ++i) {
                XWindowAttributes attributes;
                if (!XGetWindowAttributes(display, children[i], &attributes) ||
                    attributes.map_state != IsViewable || attributes.c_class == InputOnly ||
                    !holdsOurWindow(children[i], 3))
                    continue;
                HiddenWindow entry;
                entry.window = children[i];
                int boundingShaped = 0, clipShaped = 0, x = 0, y = 0;
                unsigned int width = 0, height = 0;
                if (XShapeQueryExtents(display, entry.window, &boundingShaped, &x, &y, &width,
                                       &height, &clipShaped, &x, &y, &width, &height) &&
                    boundingShaped) {
                    int count = 0;
                    if (XRectangle *rectangles = XShapeGetRectangles(
                            display, entry.window, ShapeBounding, &count, &entry.ordering)) {
                        entry.shape.assign(rectangles, rectangles + count);
                        XFree(rectangles);
                    }
                    entry.wasShaped = true;
                }
                XShapeCombineRectangles(display, entry.window, ShapeBounding, 0, 0, nullptr, 0,
                                        ShapeSet, YXBanded);
                hidden.push_back(std::move(entry));
            }
            if (children)
                XFree(children);
        }
        if (hidden.empty()) {
            XUngrabServer(display);
            return hidden;
        }
        // The round trip lets the server repaint beneath before the picture is read.
        XSync(display, False);
        return hidden;
    }

    void showAgain(const std::vector<HiddenWindow> &hidden)
    {
        if (hidden.empty())
            return;
        for (const HiddenWindow &entry : hidden) {
            if (entry.wasShaped)
                XShapeCombineRectangles(display, entry.window, ShapeBounding, 0, 0,
                                        const_cast<XRectangle *>(entry.shape.data()),
                                        static_cast<int>(entry.shape.size()), ShapeSet,
                                        entry.ordering);
            else
                XShapeCombineMask(display, entry.window, ShapeBounding, 0, 0, 0, ShapeSet);
        }
        XUngrabServer(display);
        XSync(display, False);
    }

    void moveTo(Point point)
    {
        if (const auto root = toRoot(point))
            XTestFakeMotionEvent(display, -1, root->first, root->second, CurrentTime);
    }

    void button(const InputEvent &event, bool down)
    {
        static constexpr unsigned kButtons[] = {1, 3, 2}; // left, right, center
        if (event.button < 0 || event.button > 2 || !toRoot(event.location))
            return;
        const unsigned number = kButtons[event.button];
        moveTo(event.location);
        const std::vector<KeyCode> pressed = pressFlags(event.flags);
        XTestFakeButtonEvent(display, number, down ? True : False, CurrentTime);
        releaseFlags(pressed);
        auto held = std::find(heldButtons.begin(), heldButtons.end(), number);
        if (down && held == heldButtons.end())
            heldButtons.push_back(number);
        else if (!down && held != heldButtons.end())
            heldButtons.erase(held);
    }

    void wheel(const InputEvent &event)
    {
        const std::vector<KeyCode> pressed = pressFlags(event.flags);
        const auto clicks = [&](int32_t lines, unsigned positive, unsigned negative) {
            const unsigned number = lines > 0 ? positive : negative;
            const int64_t count = std::min<int64_t>(std::abs(int64_t(lines)), 1000);
            for (int64_t i = 0; i < count; ++i) {
                XTestFakeButtonEvent(display, number, True, CurrentTime);
                XTestFakeButtonEvent(display, number, False, CurrentTime);
            }
        };
        clicks(event.wheelVertical, 4, 5);   // up, down
        clicks(event.wheelHorizontal, 6, 7); // left, right
        releaseFlags(pressed);
    }

    // X joins the modifier keys that are down to a synthesized key, so one the user still
    // holds (the shift of a shortcut just pressed) would turn a paste into another shortcut.
    // A posted event carries its own flags and nothing else: release the user's modifiers
    // first. Ours (pressed by an explicit key-down) stay, and so do the lock keys.
    void releaseUsersModifiers()
    {
        char keys[32] = {};
        XQueryKeymap(display, keys);
        XModifierKeymap *map = XGetModifierMapping(display);
        if (!map)
            return;
        for (int modifier = 0; modifier < 8; ++modifier) {
            if (modifier == LockMapIndex)
                continue;
            for (int k = 0; k < map->max_keypermod; ++k) {
                const KeyCode code = map->modifiermap[modifier * map->max_keypermod + k];
                if (code == 0 || isHeld(code) || !(keys[code / 8] & (1 << (code % 8))))
                    continue;
                const KeySym keysym = XkbKeycodeToKeysym(display, code, 0, 0);
                if (keysym == XK_Num_Lock || keysym == XK_Caps_Lock || keysym == XK_Shift_Lock ||
                    keysym == XK_Scroll_Lock)
                    continue;
                XTestFakeKeyEvent(display, code, False, CurrentTime);
            }
        }
        XFreeModifiermap(map);
    }

    void key(const InputEvent &event, bool down)
    {
        const KeyCode code = keycodeFor(synthesisKeysym(event.keyCode));
        if (code == 0)
            return;
        if (down)
            releaseUsersModifiers();
        const std::vector<KeyCode> pressed = pressFlags(event.flags, code);
        XTestFakeKeyEvent(display, code, down ? True : False, CurrentTime);
        releaseFlags(pressed);
        auto held = std::find(heldKeys.begin(), heldKeys.end(), code);
        if (down && held == heldKeys.end())
            heldKeys.push_back(code);
        else if (!down && held != heldKeys.end())
            heldKeys.erase(held);
    }

    void typeText(const std::string &text)
    {
        for (char32_t c : codePoints(text)) {
            bool needsShift = false;
            const KeyCode code = keycodeFor(keysymForCodePoint(c), &needsShift);
            if (code == 0)
                continue;
            std::vector<KeyCode> pressed;
            if (needsShift)
                pressed = pressFlags(EventFlags::shift, code);
            XTestFakeKeyEvent(display, code, True, CurrentTime);
            XTestFakeKeyEvent(display, code, False, CurrentTime);
            releaseFlags(pressed);
        }
    }
};

X11Desktop::X11Desktop(std::optional<std::string> displayName) : m_state(std::make_unique<State>())
{
    Display *display = openOwnDisplay(displayName ? displayName->c_str() : nullptr);
    if (!display)
        return;
    State &state = *m_state;
    state.display = display;
    state.screen = DefaultScreen(display);
    state.root = RootWindow(display, state.screen);

    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    state.hasXTest = XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor);
    if (state.hasXTest)
        XTestGrabControl(display, True); // synthesized input gets through another client's grab

    if (XRRQueryExtension(display, &state.randrEventBase, &errorBase) &&
        XRRQueryVersion(display, &major, &minor) && (major > 1 || (major == 1 && minor >= 5))) {
        state.hasRandR = true;
        XRRSelectInput(display, state.root,
                       RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask |
                           RROutputChangeNotifyMask);
    }
    state.hasXFixes = XFixesQueryExtension(display, &eventBase, &errorBase);

    // Our own windows are left out of pictures by emptying their shape while the server paints
    // the rest from the windows' own pixmaps; that needs every top-level window redirected into
    // a pixmap. Automatic redirection keeps the server painting the screen itself, needs no
    // compositing manager and lasts as long as this connection. Done before the application
    // maps a window, so every window has its pixmap from the start.
    state.hasShape = XShapeQueryExtension(display, &eventBase, &errorBase);
    major = 0;
    minor = 0;
    if (XCompositeQueryExtension(display, &eventBase, &errorBase) &&
        XCompositeQueryVersion(display, &major, &minor) && (major > 0 || minor >= 2)) {
        XCompositeRedirectSubwindows(display, state.root, CompositeRedirectAutomatic);
        state.redirected = true;
    }
    state.wmPid = XInternAtom(display, "_NET_WM_PID", False);

    // Shared memory only with a server on this machine (a Unix socket): a remote one would
    // attach a segment of its own machine's that happens to have the same id.
    sockaddr_storage address{};
    socklen_t addressLength = sizeof address;
    state.shmAvailable = XShmQueryExtension(display) &&
                         getpeername(ConnectionNumber(display),
                                     reinterpret_cast<sockaddr *>(&address), &addressLength) == 0 &&
                         address.ss_family == AF_UNIX;

    int minKeycode = 0, maxKeycode = 0, perKeycode = 0;
    XDisplayKeycodes(display, &minKeycode, &maxKeycode);
    if (KeySym *keysyms = XGetKeyboardMapping(display, static_cast<KeyCode>(minKeycode),
                                              maxKeycode - minKeycode + 1, &perKeycode)) {
        for (int code = minKeycode; code <= maxKeycode; ++code) {
            const KeySym *row = keysyms + size_t(code - minKeycode) * perKeycode;
            if (std::all_of(row, row + perKeycode, [](KeySym k) { return k == NoSymbol; }))
                state.spareKeycodes.push_back(static_cast<KeyCode>(code));
        }
        XFree(keysyms);
    }
    XSync(display, False);
}

X11Desktop::~X11Desktop()
{
    MutexLock lock(m_mutex);
    State &state = *m_state;
    if (!state.display)
        return;
    for (auto it = state.heldKeys.rbegin(); it != state.heldKeys.rend(); ++it)
        XTestFakeKeyEvent(state.display, *it, False, CurrentTime);
    for (unsigned number : state.heldButtons)
        XTestFakeButtonEvent(state.display, number, False, CurrentTime);
    for (const auto &[code, keysym] : state.bound) {
        KeySym none = NoSymbol;
        XChangeKeyboardMapping(state.display, code, 1, &none, 1);
    }
    state.detachShm();
    XSync(state.display, False);
    closeOwnDisplay(state.display);
}

bool X11Desktop::isConnected() const
{
    MutexLock lock(m_mutex);
    return m_state->display != nullptr;
}

bool X11Desktop::canSee()
{
    MutexLock lock(m_mutex);
    State &state = *m_state;
    if (!state.display)
        return false;
    state.drainEvents();
    XImage *image = XGetImage(state.display, state.root, 0, 0, 1, 1, AllPlanes, ZPixmap);
    if (!image)
        return false;
    XDestroyImage(image);
    return true;
}

std::vector<DisplayInfo> X11Desktop::displays()
{
    MutexLock lock(m_mutex);
    State &state = *m_state;
    if (!state.display)
        return {};
    state.readMonitors();
    const Monitor &main = state.monitors.front();
    std::vector<DisplayInfo> result;
    for (const Monitor &monitor : state.monitors) {
        DisplayInfo info;
        info.displayID = monitor.id;
        info.bounds = {{double(monitor.x - main.x), double(monitor.y - main.y)},
                       {double(monitor.width), double(monitor.height)}};
        info.pixelsWide = monitor.width;
        result.push_back(info);
    }
    return result;
}

uint64_t X11Desktop::layoutGeneration()
{
    MutexLock lock(m_mutex);
    State &state = *m_state;
    if (!state.display)
        return 0;
    state.readMonitors();
    return state.generation;
}

RGBImage X11Desktop::capture(uint32_t displayID, Rect region)
{
    RGBImage result;
    captureInto(displayID, region, result);
    return result;
}

void X11Desktop::captureInto(uint32_t displayID, Rect region, RGBImage &result)
{
    MutexLock lock(m_mutex);
    State &state = *m_state;
    if (!state.display)
        throw Error("Couldn't capture the screen: there is no X display.");
    state.readMonitors();
    const auto match = std::find_if(state.monitors.begin(), state.monitors.end(),
                                    [&](const Monitor &m) { return m.id == displayID; });
    const Monitor &monitor = match != state.monitors.end() ? *match : state.monitors.front();

    const double left = monitor.x + region.minX();
    const double top = monitor.y + region.minY();
    const double right = left + region.size.width;
    const double bottom = top + region.size.height;
    if (!std::isfinite(left) || !std::isfinite(top) || !std::isfinite(right) ||
        !std::isfinite(bottom))
        throw Error("Couldn't capture the screen.");
    const int rootWidth = DisplayWidth(state.display, state.screen);
    const int rootHeight = DisplayHeight(state.display, state.screen);
    const auto clampTo = [](double value, int limit) {
        return static_cast<int>(std::clamp(value, 0.0, double(limit)));
    };
    const int x0 = clampTo(std::floor(left), rootWidth);
    const int y0 = clampTo(std::floor(top), rootHeight);
    const int x1 = clampTo(std::ceil(right), rootWidth);
    const int y1 = clampTo(std::ceil(bottom), rootHeight);
    if (x1 <= x0 || y1 <= y0)
        throw Error("Couldn't capture the screen.");

    const std::vector<State::HiddenWindow> hidden = state.hideOwnWindows();
    XImage *image = state.sharedImage(x0, y0, unsigned(x1 - x0), unsigned(y1 - y0));
    const bool shared = image != nullptr;
    if (!shared)
        image = XGetImage(state.display, state.root, x0, y0, unsigned(x1 - x0), unsigned(y1 - y0),
                          AllPlanes, ZPixmap);
    state.showAgain(hidden);
    if (!image)
        throw Error("Couldn't capture the screen.");
    readPixels(image, PixelMasks{image->red_mask, image->green_mask, image->blue_mask}, result);
    if (shared)
        image->data = nullptr; // the segment stays for the next picture
    XDestroyImage(image);

    // The pointer is part of what the user sees; the root window's pixels lack it.
    if (state.hasXFixes) {
        if (XFixesCursorImage *cursor = XFixesGetCursorImage(state.display)) {
            const int left0 = cursor->x - cursor->xhot - x0;
            const int top0 = cursor->y - cursor->yhot - y0;
            for (int cy = 0; cy < cursor->height; ++cy) {
                for (int cx = 0; cx < cursor->width; ++cx) {
                    const int x = left0 + cx, y = top0 + cy;
                    if (x < 0 || y < 0 || x >= result.width || y >= result.height)
                        continue;
                    // Premultiplied ARGB in the low 32 bits of each element.
                    const unsigned long argb = cursor->pixels[size_t(cy) * cursor->width + cx];
                    const unsigned alpha = (argb >> 24) & 0xff;
                    if (alpha == 0)
                        continue;
                    uint8_t *out = result.pixel(x, y);
                    const unsigned source[3] = {unsigned((argb >> 16) & 0xff),
                                                unsigned((argb >> 8) & 0xff),
                                                unsigned(argb & 0xff)};
                    for (int k = 0; k < 3; ++k)
                        out[k] = static_cast<uint8_t>(
                            std::min(255u, source[k] + out[k] * (255 - alpha) / 255));
                }
            }
            XFree(cursor);
        }
    }
}

bool X11Desktop::readsThroughSharedMemory() const
{
    MutexLock lock(m_mutex);
    return m_state->shmAvailable;
}

bool X11Desktop::canControl()
{
    MutexLock lock(m_mutex);
    return m_state->display && m_state->hasXTest;
}

std::optional<Point> X11Desktop::pointerLocation()
{
    MutexLock lock(m_mutex);
    State &state = *m_state;
    if (!state.display)
        return std::nullopt;
    state.drainEvents();
    Window rootReturn = 0, child = 0;
    int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
    unsigned mask = 0;
    if (!XQueryPointer(state.display, state.root, &rootReturn, &child, &rootX, &rootY, &windowX,
                       &windowY, &mask))
        return std::nullopt;
    const auto [originX, originY] = state.mainOrigin();
    return Point{double(rootX - originX), double(rootY - originY)};
}

void X11Desktop::post(const InputEvent &event)
{
    MutexLock lock(m_mutex);
    State &state = *m_state;
    if (!state.display || !state.hasXTest)
        return;
    state.drainEvents();
    using Type = InputEvent::Type;
    switch (event.type) {
    case Type::mouseMoved:
    case Type::leftMouseDragged:
        // Motion carries no modifier state of its own in X; a drag's modifiers are held around
        // its press and release.
        state.moveTo(event.location);
        break;
    case Type::leftMouseDown:
    case Type::rightMouseDown:
    case Type::otherMouseDown:
        state.button(event, true);
        break;
    case Type::leftMouseUp:
    case Type::rightMouseUp:
    case Type::otherMouseUp:
        state.button(event, false);
        break;
    case Type::scrollWheel:
        state.wheel(event);
        break;
    case Type::keyDown:
        state.key(event, true);
        break;
    case Type::keyUp:
        state.key(event, false);
        break;
    case Type::unicodeText:
        state.typeText(event.text);
        break;
    }
    XSync(state.display, False);
}

} // namespace ondrix
