#pragma once
// Test-only: a program of the test's own that owns an X selection (the clipboard, or the
// clipboard manager's) on a connection and a thread of its own, as another program on the desktop
// would: it serves the targets it is given, by name, and refuses every other request, the list of
// its targets (TARGETS) among them unless that is given too. It gives the selection up when the
// object goes. Header-only; the test executable links Xlib. Include it after Qt and GoogleTest,
// whose names clash with Xlib's macros. The object itself is confined to the test thread.

#include "tests/support/OwnDisplay.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <map>
#include <poll.h>
#include <string>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>

namespace ondrix::test {

class SelectionOwner final
{
public:
    // Owns `selection` ("CLIPBOARD", "CLIPBOARD_MANAGER") from now on, serving `targets` (a
    // target's name and its bytes).
    explicit SelectionOwner(const char *selection, std::map<std::string, std::string> targets = {})
        : m_targets(std::move(targets)), m_wake(::eventfd(0, EFD_CLOEXEC))
    {
        Display *display = m_display.get();
        m_window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
        m_selection = XInternAtom(display, selection, False);
        for (const auto &[name, bytes] : m_targets)
            m_atoms[XInternAtom(display, name.c_str(), False)] = bytes;
        XSetSelectionOwner(display, m_selection, m_window, CurrentTime);
        XSync(display, False);
        m_thread = std::thread([this] { serve(); });
    }
    ~SelectionOwner()
    {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_wake, &one, sizeof one);
        m_thread.join();
        Display *display = m_display.get();
        if (XGetSelectionOwner(display, m_selection) == m_window)
            XSetSelectionOwner(display, m_selection, None, CurrentTime);
        XDestroyWindow(display, m_window);
        XSync(display, False);
        ::close(m_wake);
    }
    SelectionOwner(const SelectionOwner &) = delete;
    SelectionOwner &operator=(const SelectionOwner &) = delete;

    // Whether it still owns the selection: asked of the server, on a connection of the call's own
    // (the owner's belongs to its thread).
    bool owns() const
    {
        const OwnDisplay asking;
        return XGetSelectionOwner(asking.get(), m_selection) == m_window;
    }

private:
    void serve()
    {
        Display *display = m_display.get();
        while (true) {
            if (XPending(display) == 0) {
                pollfd waits[2] = {{ConnectionNumber(display), POLLIN, 0}, {m_wake, POLLIN, 0}};
                if (::poll(waits, 2, -1) < 0 || (waits[1].revents & POLLIN))
                    return;
                if (!(waits[0].revents & POLLIN))
                    return;
            }
            while (XPending(display) > 0) {
                XEvent event;
                XNextEvent(display, &event);
                if (event.type == SelectionRequest)
                    answer(event.xselectionrequest);
            }
        }
    }

    void answer(const XSelectionRequestEvent &request)
    {
        Display *display = m_display.get();
        XSelectionEvent reply{};
        reply.type = SelectionNotify;
        reply.display = display;
        reply.requestor = request.requestor;
        reply.selection = request.selection;
        reply.target = request.target;
        reply.time = request.time;
        reply.property = None;
        if (const auto found = m_atoms.find(request.target); found != m_atoms.end()) {
            const Atom property = request.property != None ? request.property : request.target;
            XChangeProperty(display, request.requestor, property, request.target, 8,
                            PropModeReplace,
                            reinterpret_cast<const unsigned char *>(found->second.data()),
                            int(found->second.size()));
            reply.property = property;
        }
        XSendEvent(display, request.requestor, False, NoEventMask,
                   reinterpret_cast<XEvent *>(&reply));
        XFlush(display);
    }

    OwnDisplay m_display;
    std::map<std::string, std::string> m_targets;
    std::map<Atom, std::string> m_atoms;
    Window m_window = 0;
    Atom m_selection = 0;
    int m_wake = -1;
    std::thread m_thread; // last: joined before the rest goes
};

} // namespace ondrix::test
