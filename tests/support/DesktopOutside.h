#pragma once
// Test-only: a look at the desktop from outside the program under test, on the test's own X
// connection: whether a window is shown, its place and middle, the window with the keyboard, the
// windows the window manager lists and their titles, the windows of a program directly on the
// root (its top-level windows and pop-up menus), the text a
// person reads in a window (recognised from the screen), and a round trip through the window
// manager. Header-only; the test executable links Xlib and runs Qt on the same display (it grabs
// the screen through Qt). Include it after every Qt and GoogleTest header: Xlib's macros (None,
// Bool, KeyPress) clash with their names. Confined to the test thread.

#include "Platform/TextRecognizer.h"
#include "tests/support/OwnDisplay.h"
#include "tests/support/TrayHost.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QScreen>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <poll.h>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace ondrix::test {

class Outside final
{
public:
    Display *display() const { return m_display; }

    bool viewable(Window window) const
    {
        XWindowAttributes attributes{};
        return XGetWindowAttributes(m_display, window, &attributes) &&
               attributes.map_state == IsViewable;
    }

    // The window's place on the screen, in root coordinates; nothing once it is gone.
    std::optional<QRect> frame(Window window) const
    {
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(m_display, window, &attributes))
            return std::nullopt;
        int x = 0;
        int y = 0;
        Window child = 0;
        XTranslateCoordinates(m_display, window, DefaultRootWindow(m_display), 0, 0, &x, &y,
                              &child);
        return QRect(x, y, attributes.width, attributes.height);
    }

    // The window that has the keyboard.
    Window focus() const
    {
        Window focused = 0;
        int revert = 0;
        XGetInputFocus(m_display, &focused, &revert);
        return focused;
    }

    // The windows that the root window's property `name` (of type WINDOW) lists; none when it is
    // not set.
    std::vector<Window> windowsListedOnRoot(const char *name) const
    {
        std::vector<Window> windows;
        Atom type = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char *data = nullptr;
        if (XGetWindowProperty(m_display, DefaultRootWindow(m_display),
                               XInternAtom(m_display, name, False), 0, 4096, False, XA_WINDOW,
                               &type, &format, &count, &after, &data) == Success &&
            data) {
            const auto *list = reinterpret_cast<const Window *>(data);
            windows.assign(list, list + count);
            XFree(data);
        }
        return windows;
    }

    // The windows the window manager shows (_NET_CLIENT_LIST) with their titles, viewable ones
    // only.
    std::map<Window, std::string> clientWindows() const
    {
        std::map<Window, std::string> windows;
        const Atom netName = XInternAtom(m_display, "_NET_WM_NAME", False);
        const Atom utf8 = XInternAtom(m_display, "UTF8_STRING", False);
        for (const Window window : windowsListedOnRoot("_NET_CLIENT_LIST")) {
            if (!viewable(window))
                continue;
            Atom type = 0;
            int format = 0;
            unsigned long length = 0;
            unsigned long after = 0;
            unsigned char *name = nullptr;
            std::string title;
            if (XGetWindowProperty(m_display, window, netName, 0, 1024, False, utf8, &type, &format,
                                   &length, &after, &name) == Success &&
                name) {
                title.assign(reinterpret_cast<const char *>(name), length);
                XFree(name);
            }
            windows.emplace(window, title);
        }
        return windows;
    }

    // The viewable window the window manager shows under `title`, if any.
    std::optional<Window> windowTitled(const std::string &title) const
    {
        for (const auto &[window, name] : clientWindows()) {
            if (name == title)
                return window;
        }
        return std::nullopt;
    }

    // The middle of the window, in root coordinates.
    std::pair<int, int> centre(Window window) const
    {
        const QRect place = frame(window).value_or(QRect());
        return {place.x() + place.width() / 2, place.y() + place.height() / 2};
    }

    // The viewable windows of `windowClass` directly on the root: the program's top-level
    // windows, its companion and its pop-up menus (which no window manager frames).
    std::set<Window> shownWindowsOf(const TrayHost &tray, const std::string &windowClass) const
    {
        std::set<Window> shown;
        Window root = 0;
        Window parent = 0;
        Window *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(m_display, DefaultRootWindow(m_display), &root, &parent, &children, &count))
            return shown;
        for (unsigned i = 0; i < count; ++i) {
            const std::vector<std::string> parts = tray.classOf(children[i]);
            if (std::find(parts.begin(), parts.end(), windowClass) != parts.end() &&
                viewable(children[i]))
                shown.insert(children[i]);
        }
        if (children)
            XFree(children);
        return shown;
    }

    // How textOf() reads shades: as the screen shows them, or every shade darker than a light
    // background as ink, so that the pale text of disabled items reads as well as the rest (the
    // recogniser otherwise takes it for background next to dark text).
    enum class Shades { asShown, faintAsDark };

    // A line of text on the screen and where it lies, in root coordinates.
    struct ScreenLine
    {
        std::string text;
        QRect place;
    };

    // The lines a person reads in `window`, as the screen shows it.
    std::vector<ScreenLine> linesOf(Window window, Shades shades = Shades::asShown) const
    {
        const QRect place = frame(window).value_or(QRect());
        // Twice the size: small menu text reads better.
        QImage shown = QGuiApplication::primaryScreen()
                           ->grabWindow(0, place.x(), place.y(), place.width(), place.height())
                           .toImage()
                           .scaled(place.width() * 2, place.height() * 2, Qt::IgnoreAspectRatio,
                                   Qt::SmoothTransformation)
                           .convertToFormat(QImage::Format_RGB888);
        if (shades == Shades::faintAsDark)
            shown = inked(std::move(shown));
        RGBImage picture;
        picture.width = shown.width();
        picture.height = shown.height();
        picture.pixels.resize(size_t(picture.width) * picture.height * 3);
        for (int row = 0; row < picture.height; ++row)
            std::memcpy(picture.pixel(0, row), shown.constScanLine(row), size_t(picture.width) * 3);
        std::vector<ScreenLine> lines;
        for (const RecognizedLine &line : TextRecognizer::english()->recognizeLines(picture))
            lines.push_back(
                {line.text,
                 QRect(place.x() + int(line.box.minX() / 2), place.y() + int(line.box.minY() / 2),
                       int(line.box.size.width / 2), int(line.box.size.height / 2))});
        return lines;
    }

    // The text a person reads in `window`, line by line, as the screen shows it.
    std::string textOf(Window window, Shades shades = Shades::asShown) const
    {
        std::string text;
        for (const ScreenLine &line : linesOf(window, shades))
            text += line.text + "\n";
        return text;
    }

    // Asks the window manager something it answers (the frame a window would get) and waits
    // for the answer: it has then handled every request that reached the server before.
    bool roundTripThroughWindowManager()
    {
        const Window probe =
            XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 10, 10, 0, 0, 0);
        XSelectInput(m_display, probe, PropertyChangeMask);
        const Atom extents = XInternAtom(m_display, "_NET_FRAME_EXTENTS", False);
        XEvent request{};
        request.xclient.type = ClientMessage;
        request.xclient.window = probe;
        request.xclient.message_type = XInternAtom(m_display, "_NET_REQUEST_FRAME_EXTENTS", False);
        request.xclient.format = 32;
        XSendEvent(m_display, DefaultRootWindow(m_display), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &request);
        XFlush(m_display);
        bool answered = false;
        while (!answered) {
            while (!answered && XPending(m_display) > 0) {
                XEvent event;
                XNextEvent(m_display, &event);
                answered = event.type == PropertyNotify && event.xproperty.window == probe &&
                           event.xproperty.atom == extents;
            }
            pollfd descriptor{ConnectionNumber(m_display), POLLIN, 0};
            if (!answered && poll(&descriptor, 1, 10'000) <= 0)
                break;
        }
        XDestroyWindow(m_display, probe);
        XSync(m_display, False);
        return answered;
    }

private:
    // Black wherever `image` (RGB888) is darker than a light background, white elsewhere.
    static QImage inked(QImage image)
    {
        constexpr int kLightest = 225; // Fusion's windows and menus are lighter, its pale text not
        for (int row = 0; row < image.height(); ++row) {
            uchar *pixel = image.scanLine(row);
            for (int column = 0; column < image.width(); ++column, pixel += 3) {
                const int luma = (pixel[0] * 299 + pixel[1] * 587 + pixel[2] * 114) / 1000;
                const uchar ink = luma < kLightest ? 0 : 255;
                pixel[0] = pixel[1] = pixel[2] = ink;
            }
        }
        return image;
    }

    OwnDisplay m_connection;
    Display *const m_display = m_connection.get();
};

} // namespace ondrix::test
