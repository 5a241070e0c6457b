#pragma once
// Test-only: a program of the test's own that owns an X selection (the clipboard, or the
// clipboard manager's) on a connection and a thread of its own, as another program on the desktop
// would: it serves the targets it is given, by name, each whole, and refuses every other request,
// the list of its targets (TARGETS) among them unless it is made to list them or that is given
// too. It gives the selection up when the object goes. Header-only; the test executable links Xlib.
// Include it after Qt and GoogleTest, whose names clash with Xlib's macros. The object itself is
// confined to the test thread.

#include "tests/support/OwnDisplay.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <map>
#include <poll.h>
#include <string>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace ondrix::test {

// The answer to `request` that refuses it; an owner that grants it sets the property it wrote.
inline XSelectionEvent refusalOf(const XSelectionRequestEvent &request)
{
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = request.display;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.time = request.time;
    reply.property = None;
    return reply;
}

class SelectionOwner final
{
public:
    // Targets' names and their bytes, in the order it lists them.
    using Targets = std::vector<std::pair<std::string, std::string>>;

    // What it answers a request for TARGETS with, where `targets` do not serve it.
    enum class Listing {
        refused,
        // TARGETS, TIMESTAMP and MULTIPLE (which describe the selection, and which it refuses),
        // then its targets, as a program that copied them does.
        itsTargets,
    };

    // Owns `selection` ("CLIPBOARD", "CLIPBOARD_MANAGER") from now on, serving `targets`.
    explicit SelectionOwner(const char *selection, Targets targets = {},
                            Listing listing = Listing::refused)
        : m_wake(::eventfd(0, EFD_CLOEXEC))
    {
        Display *display = m_display.get();
        m_window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
        m_selection = XInternAtom(display, selection, False);
        if (listing == Listing::itsTargets)
            for (const char *describing : {"TARGETS", "TIMESTAMP", "MULTIPLE"})
                m_listed.push_back(XInternAtom(display, describing, False));
        for (auto &[name, bytes] : targets) {
            const Atom target = XInternAtom(display, name.c_str(), False);
            m_atoms[target] = std::move(bytes);
            if (listing == Listing::itsTargets)
                m_listed.push_back(target);
        }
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
        XSelectionEvent reply = refusalOf(request);
        const Atom property = request.property != None ? request.property : request.target;
        if (const auto found = m_atoms.find(request.target); found != m_atoms.end()) {
            XChangeProperty(display, request.requestor, property, request.target, 8,
                            PropModeReplace,
                            reinterpret_cast<const unsigned char *>(found->second.data()),
                            int(found->second.size()));
            reply.property = property;
        } else if (!m_listed.empty() && request.target == m_listed.front()) {
            XChangeProperty(display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char *>(m_listed.data()),
                            int(m_listed.size()));
            reply.property = property;
        }
        XSendEvent(display, request.requestor, False, NoEventMask,
                   reinterpret_cast<XEvent *>(&reply));
        XFlush(display);
    }

    OwnDisplay m_display;
    std::map<Atom, std::string> m_atoms;
    std::vector<Atom> m_listed; // TARGETS first; empty where TARGETS is refused
    Window m_window = 0;
    Atom m_selection = 0;
    int m_wake = -1;
    std::thread m_thread; // last: joined before the rest goes
};

} // namespace ondrix::test
