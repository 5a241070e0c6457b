// The companion on a private desktop (Xvfb 1920x1080, openbox, no compositing manager): the
// pointer and clicks come from xdotool, and the test looks at the windows from outside through
// a display connection of its own: their place, stacking, input region, shape, the focus and the
// pixels on the screen.

#include "OndrixApp/Models/Companion/CompanionState.h"
#include "OndrixApp/Services/GuiTime.h"
#include "OndrixApp/Views/Companion/CompanionPanel.h"
#include "OndrixApp/Views/Companion/PointerController.h"
#include "tests/support/QtTestEnvironment.h"

#include <QImage>
#include <QProcess>
#include <QPushButton>
#include <QRect>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Xlib last: its macros (None, Bool, KeyPress) clash with Qt's and GoogleTest's names.
// clang-format off
#include "tests/support/OwnDisplay.h"
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>
// clang-format on

using namespace ondrix;
using test::OwnDisplay;

namespace {

// The pointer and clicks of a person, through the X server.
void xdotool(const QStringList &arguments)
{
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), arguments), 0) << "xdotool failed";
}

// The test's own look at the X server.
class Outside
{
public:
    Display *display() const { return m_display; }

    struct Attributes
    {
        QRect frame; // in root coordinates
        bool mapped = false;
        bool overrideRedirect = false;
    };

    // Nothing once the window is gone.
    std::optional<Attributes> attributes(Window window) const
    {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(m_display, window, &attributes))
            return std::nullopt;
        int x = 0;
        int y = 0;
        Window child = 0;
        XTranslateCoordinates(m_display, window, DefaultRootWindow(m_display), 0, 0, &x, &y,
                              &child);
        return Attributes{QRect(x, y, attributes.width, attributes.height),
                          attributes.map_state == IsViewable, attributes.override_redirect != 0};
    }

    bool showsAt(Window window, const QRect &frame) const
    {
        const auto found = attributes(window);
        return found && found->mapped && found->frame == frame;
    }

    int inputRectangles(Window window) const
    {
        int count = -1;
        int ordering = 0;
        XRectangle *rectangles =
            XShapeGetRectangles(m_display, window, ShapeInput, &count, &ordering);
        if (rectangles)
            XFree(rectangles);
        return count;
    }

    bool boundingShaped(Window window) const
    {
        int shaped = 0;
        int clipShaped = 0;
        int x = 0, y = 0, cx = 0, cy = 0;
        unsigned w = 0, h = 0, cw = 0, ch = 0;
        XShapeQueryExtents(m_display, window, &shaped, &x, &y, &w, &h, &clipShaped, &cx, &cy, &cw,
                           &ch);
        return shaped != 0;
    }

    Window focus() const
    {
        Window focused = 0;
        int revert = 0;
        XGetInputFocus(m_display, &focused, &revert);
        return focused;
    }

    // Where `window` is among the root's children, bottom first.
    int stackingIndex(Window window) const
    {
        Window root = 0;
        Window parent = 0;
        Window *children = nullptr;
        unsigned count = 0;
        int index = -1;
        if (XQueryTree(m_display, DefaultRootWindow(m_display), &root, &parent, &children,
                       &count)) {
            for (unsigned i = 0; i < count; ++i) {
                if (children[i] == window)
                    index = int(i);
            }
            XFree(children);
        }
        return index;
    }

private:
    OwnDisplay m_connection;
    Display *const m_display = m_connection.get();
};

// A plain window of one colour below or above the companion that records the clicks it gets.
class Probe
{
public:
    Probe(const Outside &outside, const QRect &frame, unsigned long rgb)
        : m_display(outside.display())
    {
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.background_pixel = rgb; // the 24-bit TrueColor visual of the test server
        attributes.event_mask = ButtonPressMask;
        m_window = XCreateWindow(m_display, DefaultRootWindow(m_display), frame.x(), frame.y(),
                                 unsigned(frame.width()), unsigned(frame.height()), 0,
                                 CopyFromParent, InputOutput, CopyFromParent,
                                 CWOverrideRedirect | CWBackPixel | CWEventMask, &attributes);
        XMapRaised(m_display, m_window);
        XSync(m_display, False);
    }
    ~Probe()
    {
        XDestroyWindow(m_display, m_window);
        XSync(m_display, False);
    }

    Window window() const { return m_window; }

    void takeFocus()
    {
        XSetInputFocus(m_display, m_window, RevertToParent, CurrentTime);
        XSync(m_display, False);
    }

    // A button press that has arrived since the last call, in root coordinates.
    std::optional<QPoint> press()
    {
        XEvent event;
        if (!XCheckWindowEvent(m_display, m_window, ButtonPressMask, &event))
            return std::nullopt;
        return QPoint(event.xbutton.x_root, event.xbutton.y_root);
    }

private:
    Display *m_display;
    Window m_window = 0;
};

// The screen as a person sees it, the pointer drawn in.
// What a person sees there: the root window read on a connection of the test's own. Our own
// captures leave the program's windows out, so they cannot show the companion.
QImage screenPicture(const QRect &region)
{
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return {};
    XImage *picture =
        XGetImage(display, DefaultRootWindow(display), region.x(), region.y(),
                  unsigned(region.width()), unsigned(region.height()), AllPlanes, ZPixmap);
    QImage image;
    if (picture) {
        image = QImage(region.width(), region.height(), QImage::Format_RGB32);
        for (int y = 0; y < region.height(); ++y) {
            for (int x = 0; x < region.width(); ++x) {
                const unsigned long pixel = XGetPixel(picture, x, y);
                image.setPixel(
                    x, y,
                    qRgb(int((pixel >> 16) & 0xff), int((pixel >> 8) & 0xff), int(pixel & 0xff)));
            }
        }
        XDestroyImage(picture);
    }
    XCloseDisplay(display);
    return image;
}

QRgb screenPixel(QPoint at)
{
    const QImage picture = screenPicture(QRect(at, QSize(1, 1)));
    return picture.isNull() ? 0 : picture.pixel(0, 0) & 0xffffff;
}

// The real companion: Qt's pointer and screens, the X11 compositor check, real time.
struct Companion
{
    Companion() = default;

    Window panel() const { return Window(controller.panel().winId()); }

    QtGuiTime time;
    CompanionState state{time};
    PointerController controller{state, time};
};

// Where the panel settles with the pointer at (x, y) in Qt: its orb's centre 16 right of and 22
// below the pointer, 20 in from the panel's top-left corner.
QRect settledBeside(int x, int y)
{
    return QRect(x + 16 - 20, y + 22 - 20, 360, 150);
}

} // namespace

TEST(CompanionOnX11, SettlesBesideThePointerClickThroughWithoutTakingFocus)
{
    Outside outside;
    Probe focused(outside, QRect(0, 0, 200, 200), 0x303030);
    focused.takeFocus();
    xdotool({"mousemove", "960", "540"});

    Companion companion;
    companion.controller.start();
    ASSERT_TRUE(qttest::processEventsUntil(
        [&] { return outside.showsAt(companion.panel(), QRect(956, 542, 360, 150)); }));
    EXPECT_TRUE(outside.attributes(companion.panel())->overrideRedirect);
    EXPECT_EQ(outside.focus(), focused.window());
    EXPECT_EQ(outside.inputRectangles(companion.panel()), 0);

    // The orb's violet core lands beside the pointer.
    const QPoint orb(976, 562);
    EXPECT_TRUE(qttest::processEventsUntil([&] {
        const QColor seen(screenPixel(orb));
        return seen.blue() > 200 && seen.blue() > seen.red() + 40;
    }));
    screenPicture(QRect(900, 480, 240, 160))
        .save(qttest::outputPath(QStringLiteral("companion-xvfb-beside-pointer.png")));
}

TEST(CompanionOnX11, AClickOnTheOrbReachesTheWindowBelow)
{
    Outside outside;
    Probe below(outside, QRect(500, 300, 600, 400), 0x2060a0);
    // A resting companion (following off, idle) keeps its orb under the pointer it started at.
    xdotool({"mousemove", "700", "500"});
    Companion companion;
    companion.controller.setFollowCursor(false);
    companion.controller.start();
    ASSERT_TRUE(qttest::processEventsUntil(
        [&] { return outside.showsAt(companion.panel(), QRect(680, 480, 360, 150)); }));
    EXPECT_GT(outside.stackingIndex(companion.panel()), outside.stackingIndex(below.window()));

    xdotool({"click", "1"});
    std::optional<QPoint> press;
    ASSERT_TRUE(qttest::processEventsUntil([&] {
        if (!press)
            press = below.press();
        return press.has_value();
    }));
    EXPECT_EQ(*press, QPoint(700, 500));
}

TEST(CompanionOnX11, ParkedForADictationItTakesTheClickOnCancel)
{
    Outside outside;
    Companion companion;
    int cancelled = 0;
    companion.state.setCancelDictation([&] { ++cancelled; });
    companion.state.setBubble(QString::fromUtf8("Listening… press the dictation shortcut again"));
    companion.state.setCanCancelDictation(true);
    companion.controller.start();
    ASSERT_TRUE(qttest::processEventsUntil([&] {
        return outside.showsAt(companion.panel(), QRect(780, 16, 360, 150)) &&
               outside.inputRectangles(companion.panel()) == 1;
    }));

    // Qt learns where the panel went from the server's answer, as it does of a window manager's
    // moves: its idea of the place is the same.
    ASSERT_TRUE(qttest::processEventsUntil(
        [&] { return companion.controller.panel().geometry() == QRect(780, 16, 360, 150); }));
    const auto *button = companion.controller.panel().findChild<QPushButton *>();
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isVisible());
    const QPoint centre = button->mapToGlobal(button->rect().center());
    xdotool({"mousemove", QString::number(centre.x()), QString::number(centre.y()), "click", "1"});
    ASSERT_TRUE(qttest::processEventsUntil([&] { return cancelled > 0; }));
    EXPECT_EQ(cancelled, 1);
    screenPicture(QRect(700, 0, 520, 200))
        .save(qttest::outputPath(QStringLiteral("companion-xvfb-parked.png")));

    // Back to following: click-through again.
    companion.state.setCanCancelDictation(false);
    EXPECT_TRUE(qttest::processEventsUntil(
        [&] { return outside.inputRectangles(companion.panel()) == 0; }));
}

TEST(CompanionOnX11, PointingMapsARingOverlayForItsDuration)
{
    Outside outside;
    Companion companion;
    companion.controller.start();
    companion.controller.point({500, 400}, QStringLiteral("Here"), 1.0);
    ASSERT_EQ(companion.controller.overlays().size(), 1u);
    const Window overlay = Window(companion.controller.overlays().front()->winId());
    ASSERT_TRUE(qttest::processEventsUntil(
        [&] { return outside.showsAt(overlay, QRect(472, 652, 56, 56)); }));
    EXPECT_TRUE(outside.attributes(overlay)->overrideRedirect);
    EXPECT_EQ(outside.inputRectangles(overlay), 0);

    ASSERT_TRUE(qttest::processEventsUntil([&] {
        const auto attributes = outside.attributes(overlay);
        return !attributes || !attributes->mapped;
    }));
    EXPECT_TRUE(companion.controller.overlays().empty());
}

TEST(CompanionOnX11, AWindowMappedAboveIsBelowThePanelAfterItsNextMove)
{
    Outside outside;
    xdotool({"mousemove", "400", "400"});
    Companion companion;
    companion.controller.start();
    ASSERT_TRUE(qttest::processEventsUntil(
        [&] { return outside.showsAt(companion.panel(), settledBeside(400, 400)); }));

    Probe above(outside, QRect(300, 300, 600, 400), 0xa02020);
    ASSERT_GT(outside.stackingIndex(above.window()), outside.stackingIndex(companion.panel()));
    // By steps, as a mouse moves it: a warp makes no motion events, so a resting companion
    // would not see it before the next motion of a device.
    xdotool({"mousemove_relative", "200", "100"});
    ASSERT_TRUE(qttest::processEventsUntil(
        [&] { return !outside.showsAt(companion.panel(), settledBeside(400, 400)); }));
    // The move and the raise go out together; the server may answer between the two.
    EXPECT_TRUE(qttest::processEventsUntil([&] {
        return outside.stackingIndex(companion.panel()) > outside.stackingIndex(above.window());
    }));
}

TEST(CompanionOnX11, WithoutACompositorOnlyWhatThePanelPaintsCoversTheScreen)
{
    Outside outside;
    constexpr unsigned long kGreen = 0x20c040;
    Probe below(outside, QRect(800, 400, 700, 400), kGreen);
    xdotool({"mousemove", "960", "540"});
    Companion companion;
    companion.state.setBubble(QStringLiteral("Reading the page"));
    companion.controller.start();
    const QRect settled = settledBeside(960, 540);
    ASSERT_TRUE(
        qttest::processEventsUntil([&] { return outside.showsAt(companion.panel(), settled); }));
    EXPECT_TRUE(outside.boundingShaped(companion.panel()));

    // The panel's lower right corner paints nothing: the window below shows through, not black.
    const QPoint corner = settled.bottomRight() - QPoint(5, 5);
    EXPECT_TRUE(qttest::processEventsUntil([&] { return screenPixel(corner) == kGreen; }))
        << std::hex << screenPixel(corner);
    screenPicture(settled.adjusted(-20, -20, 20, 20))
        .save(qttest::outputPath(QStringLiteral("companion-xvfb-shaped.png")));

    // A compositor takes over blending: the cut goes, and comes back when it leaves.
    Display *display = outside.display();
    const Atom selection = XInternAtom(display, "_NET_WM_CM_S0", False);
    const Window owner =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(display, selection, owner, CurrentTime);
    XSync(display, False);
    EXPECT_TRUE(
        qttest::processEventsUntil([&] { return !outside.boundingShaped(companion.panel()); }));
    XDestroyWindow(display, owner);
    XSync(display, False);
    EXPECT_TRUE(
        qttest::processEventsUntil([&] { return outside.boundingShaped(companion.panel()); }));
}

TEST(CompanionOnX11, RestsWhileThePointerIsStillAndFollowsItWhenItMoves)
{
    xdotool({"mousemove", "960", "540"});
    Companion companion;
    companion.controller.start();
    Outside outside;
    ASSERT_TRUE(qttest::processEventsUntil([&] {
        return outside.showsAt(companion.panel(), settledBeside(960, 540)) &&
               !companion.controller.isTicking();
    }));

    // A few still seconds: it stays at rest.
    EXPECT_FALSE(qttest::processEventsUntil([&] { return companion.controller.isTicking(); },
                                            std::chrono::seconds(3)));

    xdotool({"mousemove_relative", "--", "-300", "200"});
    EXPECT_TRUE(qttest::processEventsUntil(
        [&] { return outside.showsAt(companion.panel(), settledBeside(660, 740)); }));
    EXPECT_TRUE(qttest::processEventsUntil(
        [&] { return companion.controller.panel().geometry() == settledBeside(660, 740); }));
}

TEST(CompanionOnX11, AtRestItsHaloGoesOnBreathingOnTheScreen)
{
    Outside outside;
    Probe below(outside, QRect(800, 400, 400, 300), 0x000000);
    xdotool({"mousemove", "960", "540"});
    Companion companion;
    companion.controller.start();
    ASSERT_TRUE(qttest::processEventsUntil([&] {
        return outside.showsAt(companion.panel(), settledBeside(960, 540)) &&
               !companion.controller.isTicking();
    }));

    // Between the halo's smallest and largest radius (13.5 and 20 points from the orb's centre)
    // the screen turns lighter and darker as it breathes.
    const QPoint edge = QPoint(976, 562) + QPoint(0, 17);
    std::vector<QRgb> seen;
    qttest::processEventsUntil(
        [&] {
            const QRgb pixel = screenPixel(edge);
            if (std::find(seen.begin(), seen.end(), pixel) == seen.end())
                seen.push_back(pixel);
            return false;
        },
        std::chrono::milliseconds(1500));
    EXPECT_GE(seen.size(), 2u);
    EXPECT_FALSE(companion.controller.isTicking());
}

TEST(CompanionOnX11, WhileItWorksItsSpinnerTurnsOnTheScreen)
{
    Outside outside;
    Probe below(outside, QRect(800, 400, 400, 300), 0x000000);
    xdotool({"mousemove", "960", "540"});
    Companion companion;
    companion.state.setMode(CompanionMode::working("Reading"));
    companion.controller.start();
    ASSERT_TRUE(qttest::processEventsUntil([&] {
        return outside.showsAt(companion.panel(), settledBeside(960, 540)) &&
               !companion.controller.isTicking();
    }));

    // Eight places on the spinner's circle (14 points from the orb's centre): the arc covers
    // each of them, brightly, and leaves it again as it turns, once a second.
    const QPoint centre(976, 562);
    struct Place
    {
        QPoint at;
        int darkest = 3 * 255;
        int brightest = 0;
    };
    std::vector<Place> places;
    for (int step = 0; step < 8; ++step) {
        const double angle = step * M_PI / 4;
        places.push_back({centre + QPoint(int(std::lround(14 * std::cos(angle))),
                                          int(std::lround(14 * std::sin(angle))))});
    }
    qttest::processEventsUntil(
        [&] {
            for (Place &place : places) {
                const QRgb pixel = screenPixel(place.at);
                const int brightness = qRed(pixel) + qGreen(pixel) + qBlue(pixel);
                place.darkest = std::min(place.darkest, brightness);
                place.brightest = std::max(place.brightest, brightness);
            }
            return false;
        },
        std::chrono::milliseconds(2500));
    for (const Place &place : places) {
        SCOPED_TRACE(testing::Message() << place.at.x() << "," << place.at.y());
        EXPECT_GT(place.brightest, 300);
        EXPECT_GT(place.brightest - place.darkest, 200);
    }
}
