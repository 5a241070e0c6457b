// The computer controller over the X11 desktop, against a real X server (run under xvfb-run with
// a 1920x1080 screen). A probe window, plain Xlib on its own connection, records what arrives.

#include "OndrixCore/Foundation/Base64.h"
#include "OndrixCore/Foundation/Mutex.h"
#include "OndrixSystem/Computer/ComputerController.h"
#include "OndrixSystem/Computer/ComputerError.h"
#include "Platform/X11/X11Desktop.h"
#include "tests/support/PrivateXServer.h"

// GoogleTest before Xlib: Xlib defines macros (None, Bool) that clash with its names.
// clang-format off
#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
#include <X11/keysym.h>
// clang-format on

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <poll.h>
#include <thread>
#include <turbojpeg.h>
#include <unistd.h>

using namespace ondrix;

namespace {

// The upper limit for a wait in ProbeWindow::waitFor. A passing test returns as soon as its
// condition holds, so a long limit costs time just when something fails to arrive.
constexpr auto kEventTimeout = std::chrono::seconds(10);

// One recorded button press in root coordinates. Equality lets a test compare whole vectors, so
// order, position, button and number of presses are checked together.
struct Press
{
    int x;
    int y;
    unsigned button;

    friend bool operator==(const Press &, const Press &) = default;
};

// GoogleTest picks this operator up to print presses in failure messages, for example "(960,540
// b1)".
std::ostream &operator<<(std::ostream &out, const Press &press)
{
    return out << "(" << press.x << "," << press.y << " b" << press.button << ")";
}

// Appends one code point as one to four UTF-8 bytes, chosen by its size. For é (0xe9) the two-byte
// case gives 0xc0 | 3 = 0xc3 and 0x80 | 0x29 = 0xa9. The caller must pass a valid code point, as
// surrogates and values above 0x10ffff are not rejected here.
void appendUTF8(std::string &out, uint32_t c)
{
    if (c < 0x80) {
        out.push_back(char(c));
    } else if (c < 0x800) {
        out.push_back(char(0xc0 | (c >> 6)));
        out.push_back(char(0x80 | (c & 0x3f)));
    } else if (c < 0x10000) {
        out.push_back(char(0xe0 | (c >> 12)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3f)));
        out.push_back(char(0x80 | (c & 0x3f)));
    } else {
        out.push_back(char(0xf0 | (c >> 18)));
        out.push_back(char(0x80 | ((c >> 12) & 0x3f)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3f)));
        out.push_back(char(0x80 | (c & 0x3f)));
    }
}

// The test server now and then drops a connection while it is being set up; try a few times.
Display *openDisplay()
{
    // The attempts follow each other without a pause, and null comes back after the fifth failure,
    // so callers have to check the result.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (Display *display = XOpenDisplay(nullptr))
            return display;
    }
    return nullptr;
}

// An override-redirect window of one colour with the keyboard focus. It records button presses
// (root coordinates) and typed text: characters as UTF-8, keys typed with Control as "<^name>".
class ProbeWindow
{
public:
    // Returns once the window is visible and the server has handled the focus request, so a test
    // may send input straight away. Throws if no display opens; no thread has been started by
    // then.
    ProbeWindow(int x, int y, int width, int height, unsigned long rgb)
    {
        m_display = openDisplay();
        if (!m_display)
            throw std::runtime_error("no X display");
        const int screen = DefaultScreen(m_display);
        XSetWindowAttributes attributes{};
        // Override-redirect keeps a window manager from moving, framing or delaying the window, so
        // it sits exactly at the given coordinates.
        attributes.override_redirect = True;
        attributes.background_pixel = rgb; // the 24-bit TrueColor visual of the test server
        attributes.event_mask = ButtonPressMask | KeyPressMask | StructureNotifyMask | ExposureMask;
        m_window = XCreateWindow(m_display, RootWindow(m_display, screen), x, y, unsigned(width),
                                 unsigned(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                                 CWOverrideRedirect | CWBackPixel | CWEventMask, &attributes);
        XMapRaised(m_display, m_window);
        XEvent event;
        // Focus can be given to a viewable window only; otherwise the server answers
        // XSetInputFocus with a BadMatch error. The first Expose shows that the window has been
        // mapped and is on the screen.
        do {
            XWindowEvent(m_display, m_window, StructureNotifyMask | ExposureMask, &event);
        } while (event.type != Expose);
        XSetInputFocus(m_display, m_window, RevertToParent, CurrentTime);
        // The controller sends its input over another connection, and the server keeps no order
        // between connections. Without this round trip the first keys could arrive before the
        // focus has moved.
        XSync(m_display, False);
        // Started last: from here until the join in the destructor, the reader thread alone uses
        // m_display, so the connection needs no lock of its own.
        m_thread = std::thread([this] { readEvents(); });
    }

    ~ProbeWindow()
    {
        // The reader looks at the flag between events and at least about every 50 ms when idle, so
        // the join is short. It has to come before the Xlib calls below, which use the same
        // connection.
        m_stop = true;
        m_thread.join();
        XDestroyWindow(m_display, m_window);
        XCloseDisplay(m_display);
    }

    // Waits until `done` holds for what was recorded; false after the time-out.
    template <typename Condition> bool waitFor(Condition done)
    {
        MutexLock lock(m_mutex);
        // The condition is tested under the mutex, first at once and then after each recorded
        // event, so something recorded before the call is not missed. It tells that enough has
        // arrived; tests then compare the exact contents to catch wrong or surplus input.
        return m_changed.wait_for(lock, kEventTimeout, [&]() ONDRIX_REQUIRES(m_mutex) {
            return done(m_presses, m_text);
        });
    }

    std::vector<Press> presses()
    {
        // Returns a copy made under the lock, as the reader thread may append at any moment.
        MutexLock lock(m_mutex);
        return m_presses;
    }

    std::string text()
    {
        MutexLock lock(m_mutex);
        return m_text;
    }

private:
    void readEvents()
    {
        pollfd descriptor{ConnectionNumber(m_display), POLLIN, 0};
        while (!m_stop) {
            // XPending is asked before poll because Xlib may already have read events into its own
            // queue. The socket would then look idle and poll would sleep while events wait. The
            // 50 ms limit lets the loop notice m_stop.
            if (XPending(m_display) == 0) {
                poll(&descriptor, 1, 50);
                continue;
            }
            XEvent event;
            XNextEvent(m_display, &event);
            // The server sends MappingNotify to clients without their asking for it when the
            // keyboard map changes. Refreshing keeps Xlib's cached map current.
            if (event.type == MappingNotify) {
                XRefreshKeyboardMapping(&event.xmapping);
            } else if (event.type == ButtonPress) {
                MutexLock lock(m_mutex);
                m_presses.push_back(
                    {event.xbutton.x_root, event.xbutton.y_root, event.xbutton.button});
                m_changed.notify_all();
            } else if (event.type == KeyPress) {
                recordKey(event.xkey);
            }
        }
    }

    // Reads the key's symbols from the server at the moment the event is handled, as a late
    // reader would, rather than from a client-side cache that may lag behind map changes.
    void recordKey(XKeyEvent &key)
    {
        int perKeycode = 0;
        // A round trip for this one key code. Entry 0 is the symbol without Shift and entry 1 the
        // one with it. It runs before the mutex is taken, so a waiting test is not held up by the
        // server.
        KeySym *symbols = XGetKeyboardMapping(m_display, KeyCode(key.keycode), 1, &perKeycode);
        if (!symbols)
            return;
        const KeySym plain = symbols[0];
        KeySym shifted = perKeycode > 1 ? symbols[1] : NoSymbol;
        XFree(symbols);
        // A key may list just its plain symbol. The shifted one is then its upper case, so a lone
        // "a" with Shift gives "A"; a symbol without case stays as it is.
        if (shifted == NoSymbol) {
            KeySym lower = NoSymbol;
            XConvertCase(plain, &lower, &shifted);
        }
        const KeySym keysym = (key.state & ShiftMask) ? shifted : plain;
        // Pressing Shift or Control arrives as a key press of its own but types nothing. Its
        // effect shows in the state of the key that follows.
        if (IsModifierKey(plain))
            return;
        std::string typed;
        // Control is checked first and uses the plain symbol, so Control with "a" is recorded as
        // "<^a>" whether or not Shift is down as well.
        if (key.state & ControlMask) {
            typed = std::string("<^") + XKeysymToString(plain) + ">";
        } else if (keysym == XK_Tab) {
            typed = "\t";
        } else if (keysym == XK_Return) {
            // In these two ranges, printable ASCII and the upper half of Latin-1, a keysym has the
            // same number as its character.
            typed = "\n";
        } else if ((keysym >= 0x20 && keysym <= 0x7e) || (keysym >= 0xa0 && keysym <= 0xff)) {
            // Other characters can be sent as 0x01000000 plus the code point: 0x010003a9 is
            // U+03A9, Ω. Masking off the top byte leaves the character.
            appendUTF8(typed, uint32_t(keysym));
        } else if ((keysym & 0xff000000) == 0x01000000) {
            appendUTF8(typed, uint32_t(keysym & 0x00ffffff));
        } else {
            // Any other key is recorded by name, such as "<Escape>", so an unexpected key spoils
            // the text comparison visibly instead of vanishing.
            typed =
                std::string("<") + (XKeysymToString(keysym) ? XKeysymToString(keysym) : "?") + ">";
        }
        MutexLock lock(m_mutex);
        m_text += typed;
        m_changed.notify_all();
    }

    Display *m_display = nullptr;
    Window m_window = 0;
    Mutex m_mutex;
    // The _any variant is needed because waits use MutexLock, while std::condition_variable
    // accepts nothing but std::unique_lock<std::mutex>.
    std::condition_variable_any m_changed;
    std::vector<Press> m_presses ONDRIX_GUARDED_BY(m_mutex);
    std::string m_text ONDRIX_GUARDED_BY(m_mutex);
    // Atomic because the destructor sets it while the reader thread polls it without holding the
    // mutex.
    std::atomic<bool> m_stop{false};
    std::thread m_thread; // last: joined before the rest goes
};

// A controller wired to the real desktop, with one X11Desktop object passed for both constructor
// arguments. x11 must stay declared before controller, whose initializer uses it.
struct Desktop
{
    std::shared_ptr<X11Desktop> x11 = std::make_shared<X11Desktop>();
    std::shared_ptr<ComputerController> controller = std::make_shared<ComputerController>(x11, x11);
};

// Turns a screenshot result back into packed RGB rows. If the base64 or the JPEG header can't be
// read, the image keeps no pixels, so tests check the size before they look at a pixel.
RGBImage decodeJPEG(const ToolResultContent &image)
{
    const std::string bytes = base64Decode(image.base64).value_or("");
    RGBImage decoded;
    tjhandle decoder = tjInitDecompress();
    int subsampling = 0, colorspace = 0;
    auto *data = reinterpret_cast<const unsigned char *>(bytes.data());
    if (tjDecompressHeader3(decoder, data, bytes.size(), &decoded.width, &decoded.height,
                            &subsampling, &colorspace) == 0) {
        decoded.pixels.resize(size_t(decoded.width) * decoded.height * 3);
        // The pitch of 0 means rows without padding, which matches the width * height * 3 bytes
        // reserved above.
        tjDecompress2(decoder, data, bytes.size(), decoded.pixels.data(), decoded.width, 0,
                      decoded.height, TJPF_RGB, 0);
    }
    tjDestroy(decoder);
    return decoded;
}

// JPEG is lossy, so each channel may be off by up to 12. The bytes are promoted to int before the
// subtraction, so a difference below zero is handled properly.
bool near(const uint8_t *pixel, uint8_t r, uint8_t g, uint8_t b)
{
    return std::abs(pixel[0] - r) <= 12 && std::abs(pixel[1] - g) <= 12 &&
           std::abs(pixel[2] - b) <= 12;
}

// Builds controller input in screenshot pixels, not screen points.
JSONValue coordinate(double x, double y)
{
    JSONValue input;
    input.set("coordinate", JSONValue::Array{x, y});
    return input;
}

// Whether the X server has `keysym`'s key down, or any mouse button.
bool keyDown(Display *display, KeySym keysym)
{
    char keys[32];
    XQueryKeymap(display, keys);
    const KeyCode code = XKeysymToKeycode(display, keysym);
    // The key map is 256 bits, eight key codes to a byte with the lowest first: code 38 is bit 6
    // of byte 4. XKeysymToKeycode gives 0 when no key carries the symbol, which counts as not
    // down.
    return code != 0 && (keys[code / 8] & (1 << (code % 8)));
}

bool anyButtonDown(Display *display)
{
    Window root = 0, child = 0;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned mask = 0;
    XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &x, &y,
                  &mask);
    // The mask covers left, middle and right; the wheel buttons are not looked at.
    return mask & (Button1Mask | Button2Mask | Button3Mask);
}

// Runs the action and returns the text of its ComputerError. The fixed "no error" makes a missing
// refusal show up in the comparison, and exceptions of other types pass through and fail the test.
template <typename Action> std::string errorOf(Action action)
{
    try {
        action();
    } catch (const ComputerError &error) {
        return error.description();
    }
    return "no error";
}

} // namespace

TEST(ComputerX11, SeesTheWholeScreenAsOneDisplay)
{
    Desktop desktop;
    ASSERT_TRUE(desktop.x11->isConnected());
    EXPECT_TRUE(desktop.controller->canSee());
    EXPECT_TRUE(desktop.controller->canControl());
    const DisplayGeometry geometry = desktop.controller->ensureGeometry();
    EXPECT_EQ(geometry.bounds, (Rect{{0, 0}, {1920, 1080}}));
    // The pixel cap decides here: sqrt(1150000 / (1920 * 1080)) is about 0.7447, less than the
    // edge scale 1440 / 1920 = 0.75. That gives 1429.8 by 804.3, rounded to 1430 by 804.
    EXPECT_EQ(geometry.shotSize, (Size{1430, 804}));
}

TEST(ComputerX11, ClicksLandAtTheMappedPoints)
{
    // The probe covers the whole screen, so a click that lands in the wrong place is still
    // recorded and can be compared.
    ProbeWindow probe(0, 0, 1920, 1080, 0x202020);
    Desktop desktop;
    const DisplayGeometry geometry = desktop.controller->ensureGeometry();
    struct Case
    {
        double x, y;
        ComputerControlling::MouseButton button;
        int count;
        unsigned xButton;
    };
    // Coordinates are screenshot pixels. X numbers the buttons left 1, middle 2, right 3, so
    // center expects 2 and right expects 3. The case with count 2 expects two equal presses.
    const Case cases[] = {
        {715, 402, ComputerControlling::MouseButton::left, 1, 1},
        {100, 50, ComputerControlling::MouseButton::right, 1, 3},
        {1429, 803, ComputerControlling::MouseButton::center, 1, 2},
        {333, 777, ComputerControlling::MouseButton::left, 2, 1},
    };
    std::vector<Press> expected;
    for (const Case &c : cases) {
        desktop.controller->click(coordinate(c.x, c.y), c.button, c.count, {});
        // toScreen gives fractions while X reports whole pixels, hence the rounding: (1429, 803)
        // becomes (1918.66, 1078.66) and is expected at (1919, 1079).
        const Point point = geometry.toScreen(c.x, c.y);
        for (int i = 0; i < c.count; ++i)
            expected.push_back({int(std::lround(point.x)), int(std::lround(point.y)), c.xButton});
    }
    EXPECT_TRUE(probe.waitFor(
        [&](const auto &presses, const auto &) { return presses.size() >= expected.size(); }));
    EXPECT_EQ(probe.presses(), expected);
    // A fixed value beside the computed ones, so that an error in toScreen can't hide by shifting
    // both sides: 715 * 1920 / 1430 = 960 and 402 * 1080 / 804 = 540.
    EXPECT_EQ(expected.front(), (Press{960, 540, 1}));
    // The position is reported in screenshot pixels. The last click was rounded to (447, 1044) on
    // the screen, which maps back to 332.9 and 777.2, so to (333, 777).
    EXPECT_EQ(desktop.controller->cursorPosition(), "X=333, Y=777");
}

TEST(ComputerX11, TypesUnicodeTextAndKeyCombos)
{
    ProbeWindow probe(0, 0, 1920, 1080, 0x202020);
    Desktop desktop;
    desktop.controller->type("héllo\tworld", {});
    const std::string typed = "héllo\tworld";
    // Sizes are bytes of UTF-8, not characters. The probe never clears its text, so each later
    // step waits for and compares everything typed so far.
    EXPECT_TRUE(probe.waitFor(
        [&](const auto &, const std::string &text) { return text.size() >= typed.size(); }));
    EXPECT_EQ(probe.text(), typed);

    // Characters beyond the keyboard map, typed through spare key codes.
    const std::string wide = "Ωмир€→😀 ąćę";
    desktop.controller->type(wide, {});
    const std::string both = typed + wide;
    EXPECT_TRUE(probe.waitFor(
        [&](const auto &, const std::string &text) { return text.size() >= both.size(); }));
    EXPECT_EQ(probe.text(), both);

    // The Command flag presses Control; shift+a is a capital.
    desktop.controller->key("cmd+a shift+a Return", 1, {});
    const std::string all = both + "<^a>A\n";
    EXPECT_TRUE(probe.waitFor(
        [&](const auto &, const std::string &text) { return text.size() >= all.size(); }));
    EXPECT_EQ(probe.text(), all);
}

TEST(ComputerX11, ScreenshotShowsTheProbeAtTheMappedPoint)
{
    ProbeWindow probe(400, 300, 600, 400, 0x2080e0);
    Desktop desktop;
    desktop.controller->move({1900, 1060}); // keep the pointer off the probe
    const DisplayGeometry geometry = desktop.controller->ensureGeometry();

    const RGBImage shot = decodeJPEG(desktop.controller->screenshot());
    ASSERT_EQ(shot.width, 1430);
    ASSERT_EQ(shot.height, 804);
    // Screen point (700, 500) lies well inside the probe, which spans x 400 to 999 and y 300 to
    // 699. In the screenshot it is pixel (521, 372).
    const auto [insideX, insideY] = geometry.toShot({700, 500});
    EXPECT_TRUE(near(shot.pixel(int(insideX), int(insideY)), 0x20, 0x80, 0xe0));
    const auto [outsideX, outsideY] = geometry.toShot({100, 100});
    EXPECT_FALSE(near(shot.pixel(int(outsideX), int(outsideY)), 0x20, 0x80, 0xe0));

    // A zoom inside the probe is the probe's colour throughout.
    const auto [left, top] = geometry.toShot({450, 350});
    const auto [right, bottom] = geometry.toShot({950, 650});
    const RGBImage zoomed = decodeJPEG(
        desktop.controller->zoom({double(left), double(top), double(right), double(bottom)}));
    ASSERT_GT(zoomed.width, 0);
    EXPECT_TRUE(near(zoomed.pixel(zoomed.width / 2, zoomed.height / 2), 0x20, 0x80, 0xe0));
    EXPECT_TRUE(near(zoomed.pixel(2, 2), 0x20, 0x80, 0xe0));
}

TEST(ComputerX11, CancelledDragAndHoldLeaveNothingPressed)
{
    ProbeWindow probe(0, 0, 1920, 1080, 0x202020);
    Desktop desktop;
    Display *display = openDisplay();
    ASSERT_TRUE(display);

    std::stop_source stopped;
    // The stop is requested before either call, so both get a token that is already stopped and
    // must end in Cancelled, not in a finished drag or a five-second hold.
    stopped.request_stop();
    JSONValue drag = coordinate(500, 500);
    drag.set("start_coordinate", JSONValue::Array{100.0, 100.0});
    EXPECT_THROW(desktop.controller->drag(drag, stopped.get_token()), Cancelled);
    EXPECT_THROW(desktop.controller->holdKey("shift+a", 5, stopped.get_token()), Cancelled);
    XSync(display, False);
    // These ask the server for its present state over a separate connection, so a button or key
    // left down is seen whatever the controller believes.
    EXPECT_FALSE(anyButtonDown(display));
    EXPECT_FALSE(keyDown(display, XK_a));
    EXPECT_FALSE(keyDown(display, XK_Shift_L));
    XCloseDisplay(display);
}

TEST(ComputerX11, GeometryFollowsAChangedMonitorLayout)
{
    Desktop desktop;
    // The point lies in the left half, so the pointer is on the full screen now and also inside
    // the narrower monitor added below.
    desktop.controller->move({100, 100});
    EXPECT_EQ(desktop.controller->ensureGeometry().bounds.size.width, 1920);

    Display *display = openDisplay();
    ASSERT_TRUE(display);
    const Window root = DefaultRootWindow(display);
    XRRMonitorInfo *monitor = XRRAllocateMonitor(display, 0);
    monitor->name = XInternAtom(display, "ONDRIX-TEST-LEFT", False);
    monitor->x = 0;
    monitor->y = 0;
    monitor->width = 960;
    monitor->height = 1080;
    monitor->mwidth = 254;
    monitor->mheight = 286;
    XRRSetMonitor(display, root, monitor);
    // The controller has a connection of its own, so the server must have handled the new monitor
    // before the geometry is asked for again.
    XSync(display, False);

    const DisplayGeometry left = desktop.controller->ensureGeometry(); // no reset needed
    EXPECT_EQ(left.bounds.size.width, 960);
    // Nothing is shrunk: the long edge 1080 is under 1440, and 960 * 1080 = 1036800 is under
    // 1150000 pixels.
    EXPECT_EQ(left.shotSize, (Size{960, 1080}));

    // The added monitor belongs to the server and would outlive this connection, and other tests
    // expect the full 1920. The name is read from the structure, so it is freed afterwards.
    XRRDeleteMonitor(display, root, monitor->name);
    XSync(display, False);
    XRRFreeMonitors(monitor);
    XCloseDisplay(display);
    EXPECT_EQ(desktop.controller->ensureGeometry().bounds.size.width, 1920);
}

TEST(ComputerX11, WithoutXTestInputIsRefusedButTheScreenIsSeen)
{
    // A server of its own, started without XTEST, leaves the shared test server's extensions
    // alone.
    test::PrivateXServer server({"-extension", "XTEST"});
    ASSERT_FALSE(server.name().empty());
    auto x11 = std::make_shared<X11Desktop>(server.name());
    ASSERT_TRUE(x11->isConnected());
    ComputerController controller(x11, x11);
    EXPECT_FALSE(controller.canControl());
    EXPECT_TRUE(controller.canSee());
    const std::string accessibility = ComputerError::accessibilityNotGranted().description();
    // The expected text comes from ComputerError itself, so the test checks which error is raised
    // and not its wording. The click carries no coordinate, yet the missing access must be what is
    // reported.
    EXPECT_EQ(errorOf([&] {
                  controller.click(JSONValue::object({}), ComputerControlling::MouseButton::left, 1,
                                   {});
              }),
              accessibility);
    EXPECT_EQ(errorOf([&] { controller.type("a", {}); }), accessibility);
    // Seeing still works without input. The private screen is 800 by 600, under both caps, so the
    // width is unchanged; a picture that failed to decode would give 0.
    EXPECT_EQ(decodeJPEG(controller.screenshot()).width, 800);
}

TEST(ComputerX11, WithoutADisplayNothingIsSeenOrControlled)
{
    // Constructing a desktop for a display that can't be opened must not throw; the failure shows
    // in isConnected and in the errors below, which differ for seeing, controlling and finding the
    // pointer.
    auto x11 = std::make_shared<X11Desktop>(":65000");
    EXPECT_FALSE(x11->isConnected());
    ComputerController controller(x11, x11);
    EXPECT_FALSE(controller.canSee());
    EXPECT_FALSE(controller.canControl());
    EXPECT_EQ(errorOf([&] { controller.screenshot(); }),
              ComputerError::screenRecordingNotGranted().description());
    EXPECT_EQ(errorOf([&] { controller.key("Return", 1, {}); }),
              ComputerError::accessibilityNotGranted().description());
    EXPECT_EQ(errorOf([&] { controller.cursorPosition(); }), "Couldn't find a display to control.");
}

namespace {

// Paints the root window of `displayName` with a picture that differs at every pixel, so any
// pixel out of place, a channel swapped or a row shifted shows.
void paintPattern(const std::string &displayName)
{
    Display *display = XOpenDisplay(displayName.c_str());
    // ASSERT_TRUE needs a function returning void and leaves just this function, so the caller
    // carries on after a failure here.
    ASSERT_TRUE(display);
    const int screen = DefaultScreen(display);
    const Window root = RootWindow(display, screen);
    const int width = DisplayWidth(display, screen), height = DisplayHeight(display, screen);
    XImage *image = XCreateImage(display, DefaultVisual(display, screen),
                                 unsigned(DefaultDepth(display, screen)), ZPixmap, 0, nullptr,
                                 unsigned(width), unsigned(height), 32, 0);
    // XCreateImage works out bytes_per_line, so the buffer can be sized only after it. It must
    // come from malloc because XDestroyImage releases it with free.
    image->data = static_cast<char *>(std::malloc(size_t(image->bytes_per_line) * height));
    for (int y = 0; y < height; ++y) {
        // Red, green and blue each follow a different formula, which the capture test repeats.
        // Pixel (10, 20) gets red 90, green 30 and blue 70.
        for (int x = 0; x < width; ++x)
            XPutPixel(image, x, y,
                      (unsigned long)((x * 7 + y) & 0xff) << 16 | ((x ^ y) & 0xff) << 8 |
                          ((x + y * 3) & 0xff));
    }
    // As the root's background, so that it stays when the root is painted again.
    const Pixmap pixmap = XCreatePixmap(display, root, unsigned(width), unsigned(height),
                                        unsigned(DefaultDepth(display, screen)));
    const GC gc = XCreateGC(display, pixmap, 0, nullptr);
    XPutImage(display, pixmap, gc, image, 0, 0, 0, 0, unsigned(width), unsigned(height));
    XSetWindowBackgroundPixmap(display, root, pixmap);
    XClearWindow(display, root);
    XSync(display, False);
    XFreeGC(display, gc);
    // Freeing drops the name just created; the server keeps the pixmap itself for as long as the
    // root uses it as background.
    XFreePixmap(display, pixmap);
    XDestroyImage(image);
    XCloseDisplay(display);
}

} // namespace

TEST(ComputerX11, SharedMemoryAndTheConnectionGiveTheSamePictures)
{
    // Two private servers with the same picture on their screens, one without MIT-SHM.
    test::PrivateXServer withShm;
    test::PrivateXServer withoutShm({"-extension", "MIT-SHM"});
    ASSERT_FALSE(withShm.name().empty());
    ASSERT_FALSE(withoutShm.name().empty());
    // Connected first: a server whose last client leaves starts afresh, picture gone.
    X11Desktop shared(withShm.name());
    X11Desktop overConnection(withoutShm.name());
    paintPattern(withShm.name());
    paintPattern(withoutShm.name());
    const Rect regions[] = {
        {{0, 0}, {800, 600}},     // the whole screen, the pointer in its middle
        {{13, 7}, {301, 211}},    // odd offsets and sizes
        {{700, 500}, {100, 100}}, // the bottom right corner
        {{0, 0}, {800, 600}},     // the whole screen again, through the segment already there
        {{5, 5}, {3, 2}},
    };
    for (const Rect &region : regions) {
        SCOPED_TRACE(testing::Message() << region.origin.x << "," << region.origin.y << " "
                                        << region.size.width << "x" << region.size.height);
        // Both captures are compared byte for byte, including the area around the pointer that the
        // pattern check leaves out. No JPEG is involved, so no tolerance is needed.
        const RGBImage a = shared.capture(0, region);
        const RGBImage b = overConnection.capture(0, region);
        EXPECT_EQ(a.width, int(region.size.width));
        EXPECT_EQ(a.height, int(region.size.height));
        EXPECT_EQ(a.width, b.width);
        EXPECT_EQ(a.height, b.height);
        EXPECT_TRUE(a.pixels == b.pixels);
        // The pattern itself, everywhere but around the pointer (in the middle of the screen).
        int wrong = 0;
        for (int row = 0; row < a.height; ++row) {
            for (int column = 0; column < a.width; ++column) {
                const int x = int(region.origin.x) + column, y = int(region.origin.y) + row;
                // Leaves out x 337 to 463 and y 237 to 363, where the pointer covers the pattern.
                // Of these regions just the two whole-screen ones reach that area.
                if (std::abs(x - 400) < 64 && std::abs(y - 300) < 64)
                    continue;
                const uint8_t *pixel = a.pixel(column, row);
                // Adds 1 for a pixel with any wrong channel, so a broken capture gives one failure
                // with a count instead of one for each pixel.
                wrong += pixel[0] != ((x * 7 + y) & 0xff) || pixel[1] != ((x ^ y) & 0xff) ||
                         pixel[2] != ((x + y * 3) & 0xff);
            }
        }
        EXPECT_EQ(wrong, 0);
    }
    // Shows that the two routes really differed. If both had read over the connection, the
    // comparisons above would pass without testing shared memory.
    EXPECT_TRUE(shared.readsThroughSharedMemory());
    EXPECT_FALSE(overConnection.readsThroughSharedMemory());
}
