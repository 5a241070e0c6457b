#pragma once
// Test-only: a system tray (trayer, which embeds icons by the XEmbed protocol) on the test's X
// display, started by the test and ended when the object goes, and a look from outside at the
// icons it holds. Header-only; the test executable links Xlib. Include it after every Qt and
// GoogleTest header: Xlib's macros (None, Bool) clash with their names. Confined to the test
// thread; the display connection is the test's own, held by a test::OwnDisplay (windows vanish
// while they are looked at: the errors that gives must be absorbed), and must outlive the object.

#include "tests/support/Programs.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <poll.h>
#include <string>
#include <vector>

namespace ondrix::test {

class TrayHost final
{
public:
    // Starts trayer at the top right of the screen and waits (at most 20 s) until it has taken
    // the tray selection; ready() tells whether it did.
    explicit TrayHost(Display *display) : m_display(display)
    {
        const Window root = DefaultRootWindow(display);
        // A tray that takes the selection announces it to the root window's structure
        // listeners; trees changing below the root are what icons being embedded look like.
        XSelectInput(display, root, StructureNotifyMask | SubstructureNotifyMask);
        const std::string selectionName =
            "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(display));
        m_selection = XInternAtom(display, selectionName.c_str(), False);
        XSync(display, False);
        m_program = std::make_unique<BackgroundProgram>(
            std::vector<std::string>{"trayer", "--edge", "top", "--align", "right", "--widthtype",
                                     "request", "--height", "32", "--SetPartialStrut", "false"});
        m_ready = m_program->started() &&
                  waitUntil([this] { return XGetSelectionOwner(m_display, m_selection) != 0; });
    }

    bool ready() const { return m_ready; }

    // Waits (at most 20 s) until a window whose WM_CLASS names `windowClass` (either part, any
    // letter case) sits inside the tray's own window, and returns it.
    std::optional<Window> waitForIcon(const std::string &windowClass)
    {
        std::optional<Window> icon;
        waitUntil([&] {
            icon = embedded(windowClass);
            return icon.has_value();
        });
        return icon;
    }

    // How many windows whose WM_CLASS names `windowClass` sit inside the tray's own window.
    size_t iconCount(const std::string &windowClass) const
    {
        size_t count = 0;
        std::function<void(Window, bool)> search = [&](Window window, bool insideTray) {
            insideTray = insideTray || hasClass(window, "trayer");
            if (insideTray && hasClass(window, windowClass)) {
                ++count;
                return;
            }
            Window root = 0;
            Window parent = 0;
            Window *children = nullptr;
            unsigned number = 0;
            if (!XQueryTree(m_display, window, &root, &parent, &children, &number))
                return;
            for (unsigned i = 0; i < number; ++i)
                search(children[i], insideTray);
            if (children)
                XFree(children);
        };
        search(DefaultRootWindow(m_display), false);
        return count;
    }

    // Checks `done` after every event that reaches the test's connection (the root window's
    // structure and the structure below it are watched, and whatever else the test selected),
    // until it holds or 20 seconds have
    // passed without it. Returns `done()`.
    bool waitUntil(const std::function<bool()> &done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            if (XPending(m_display) == 0) {
                pollfd descriptor{ConnectionNumber(m_display), POLLIN, 0};
                if (::poll(&descriptor, 1, int(left.count())) <= 0)
                    return done();
            }
            while (XPending(m_display) > 0) {
                XEvent event;
                XNextEvent(m_display, &event);
            }
        }
        return true;
    }

    // Both parts of the window's WM_CLASS, in lower case; empty when it has none.
    std::vector<std::string> classOf(Window window) const
    {
        XClassHint hint{};
        if (!XGetClassHint(m_display, window, &hint))
            return {};
        std::vector<std::string> parts{lower(hint.res_name ? hint.res_name : ""),
                                       lower(hint.res_class ? hint.res_class : "")};
        XFree(hint.res_name);
        XFree(hint.res_class);
        return parts;
    }

private:
    static std::string lower(std::string text)
    {
        std::transform(text.begin(), text.end(), text.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        return text;
    }

    bool hasClass(Window window, const std::string &name) const
    {
        const std::vector<std::string> parts = classOf(window);
        return std::find(parts.begin(), parts.end(), lower(name)) != parts.end();
    }

    // The first window of `windowClass` below a window of trayer's (class "trayer").
    std::optional<Window> embedded(const std::string &windowClass) const
    {
        std::function<std::optional<Window>(Window, bool)> search =
            [&](Window window, bool insideTray) -> std::optional<Window> {
            insideTray = insideTray || hasClass(window, "trayer");
            if (insideTray && hasClass(window, windowClass))
                return window;
            Window root = 0;
            Window parent = 0;
            Window *children = nullptr;
            unsigned count = 0;
            if (!XQueryTree(m_display, window, &root, &parent, &children, &count))
                return std::nullopt;
            std::optional<Window> found;
            for (unsigned i = 0; i < count && !found; ++i)
                found = search(children[i], insideTray);
            if (children)
                XFree(children);
            return found;
        };
        return search(DefaultRootWindow(m_display), false);
    }

    Display *m_display;
    Atom m_selection = 0;
    std::unique_ptr<BackgroundProgram> m_program;
    bool m_ready = false;
};

} // namespace ondrix::test
