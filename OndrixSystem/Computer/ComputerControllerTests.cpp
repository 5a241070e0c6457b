/*
 * Checks the controller against a fake desktop that writes events, waits and hook calls into one
 * log of short strings. Most tests build a Fixture, run an operation and compare the whole log, so
 * a change in order, a missing wait or an extra event shows up as a difference. The fixture's
 * sleep function returns at once and can request a stop inside a chosen wait, which makes
 * cancellation repeatable. Captures are listed apart from the log, and returned images are judged
 * by the size in their JPEG header.
 */
#include "OndrixCore/Foundation/Base64.h"
#include "OndrixSystem/Computer/ComputerController.h"
#include "OndrixSystem/Computer/ComputerError.h"

#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <limits>
#include <turbojpeg.h>

using namespace ondrix;

namespace {

// "%.2f" always writes a decimal point, so stripping zeros stops there at the latest: 100 goes
// from "100.00" to "100." to "100", and 755.432 becomes "755.43".
std::string formatNumber(double value)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.2f", value);
    std::string text = buffer;
    while (text.back() == '0')
        text.pop_back();
    if (text.back() == '.')
        text.pop_back();
    return text;
}

std::string formatPoint(Point point)
{
    return formatNumber(point.x) + "," + formatNumber(point.y);
}

// Gives an event the short form used in the expected logs. Flags are shifted down by 16 bits, so
// shift reads f2, ctrl f4, alt f8 and cmd f16, and cmd+shift adds up to f18; without flags the
// suffix is left out.
std::string describe(const InputEvent &event)
{
    using Type = InputEvent::Type;
    std::string flags = event.flags ? " f" + std::to_string(event.flags >> 16) : "";
    switch (event.type) {
    case Type::mouseMoved:
        return "move " + formatPoint(event.location) + flags;
    case Type::leftMouseDragged:
        return "drag " + formatPoint(event.location) + flags;
    case Type::leftMouseDown:
    case Type::rightMouseDown:
    case Type::otherMouseDown:
    case Type::leftMouseUp:
    case Type::rightMouseUp:
    case Type::otherMouseUp: {
        // Indexed by distance from leftMouseDown, so the names must follow the order of the six
        // button types in InputEvent::Type, and those must be consecutive.
        static const char *names[] = {"leftDown", "leftUp",    "rightDown",
                                      "rightUp",  "otherDown", "otherUp"};
        const int index = static_cast<int>(event.type) - static_cast<int>(Type::leftMouseDown);
        return std::string(names[index]) + " " + formatPoint(event.location) + " b" +
               std::to_string(event.button) + " c" + std::to_string(event.clickState) + flags;
    }
    case Type::scrollWheel:
        return "scroll v" + std::to_string(event.wheelVertical) + " h" +
               std::to_string(event.wheelHorizontal) + flags;
    case Type::keyDown:
        return "down " + std::to_string(event.keyCode) + flags;
    case Type::keyUp:
        return "up " + std::to_string(event.keyCode) + flags;
    case Type::unicodeText:
        return "text " + event.text;
    }
    return "?";
}

// One desktop for both interfaces. Events, waits and hook calls go to one log, so a test states
// the whole sequence it expects. Single-threaded use only.
class FakeDesktop final : public ScreenCapturer, public InputSynthesizer
{
public:
    std::vector<std::string> log;
    bool control = true;
    bool see = true;
    // Stays where a test puts it: posted moves do not change it. An empty value stands for a
    // pointer that cannot be read.
    std::optional<Point> pointer = Point{10, 20};
    // One display with id 7 at the origin, 1512 by 982 points and 1512 device pixels wide, so its
    // scale is 1.
    std::vector<DisplayInfo> displayList{{7, {{0, 0}, {1512, 982}}, 1512}};
    // A test that changes displayList after a geometry has been cached must also raise this number
    // or call resetDisplay(), or the controller keeps the old choice.
    uint64_t generation = 0;
    std::vector<std::pair<uint32_t, Rect>> captures;

    bool canSee() override { return see; }
    std::vector<DisplayInfo> displays() override { return displayList; }
    uint64_t layoutGeneration() override { return generation; }
    RGBImage capture(uint32_t displayID, Rect region) override
    {
        captures.emplace_back(displayID, region);
        RGBImage image;
        // One pixel a point, whatever pixelsWide says. The controller scales the picture to the
        // requested size afterwards, so output sizes do not depend on this one.
        image.width = std::max(1, static_cast<int>(std::ceil(region.size.width)));
        image.height = std::max(1, static_cast<int>(std::ceil(region.size.height)));
        // The first factor is widened to size_t so that the whole product is computed in that
        // type. Every byte is 200, a plain grey.
        image.pixels.assign(size_t(image.width) * image.height * 3, 200);
        return image;
    }

    bool canControl() override { return control; }
    std::optional<Point> pointerLocation() override { return pointer; }
    void post(const InputEvent &event) override { log.push_back(describe(event)); }
};

// Wires a controller to a FakeDesktop that serves as both its screen and its input. The sleep
// function and the hook capture `this`, so a Fixture must stay where it was built and not be
// copied or moved.
struct Fixture
{
    std::shared_ptr<FakeDesktop> desktop = std::make_shared<FakeDesktop>();
    std::stop_source stopSource;
    // The default of -1 never equals the wait count, which starts at 1, so no stop is requested.
    int stopAfterWaits = -1; // request a stop inside that many-th wait (1-based)
    int waits = 0;
    std::shared_ptr<ComputerController> controller;

    Fixture()
    {
        controller = std::make_shared<ComputerController>(
            desktop, desktop, [this](double seconds, std::stop_token stop) {
                // Logged before the stop check, so a cancelled wait still appears in the log.
                char text[32];
                std::snprintf(text, sizeof text, "wait %g", seconds);
                desktop->log.push_back(text);
                if (++waits == stopAfterWaits)
                    stopSource.request_stop();
                // Looks at the token the controller passed in, not at stopSource, so cancellation
                // tests also prove that the operation hands its token on.
                if (stop.stop_requested())
                    throw Cancelled();
            });
        controller->setOnAction([this](const std::string &action, std::optional<Point> point) {
            desktop->log.push_back("hook " + action + (point ? " " + formatPoint(*point) : ""));
        });
    }

    std::stop_token stop() { return stopSource.get_token(); }
    std::vector<std::string> &log() { return desktop->log; }
};

JSONValue json(const char *text)
{
    return JSONValue::parse(text);
}

// Reads just the JPEG header, which is enough for the size; pixel values are not compared.
std::pair<int, int> jpegSize(const ToolResultContent &image)
{
    const std::optional<std::string> bytes = base64Decode(image.base64);
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    tjhandle decoder = tjInitDecompress();
    tjDecompressHeader3(decoder, reinterpret_cast<const unsigned char *>(bytes->data()),
                        bytes->size(), &width, &height, &subsampling, &colorspace);
    tjDestroy(decoder);
    return {width, height};
}

// Returns a ComputerError's description so that tests can compare texts. "no error" makes a
// missing throw readable in the failure output, while exceptions of unrelated types pass through
// and fail the test.
template <typename Action> std::string errorOf(Action action)
{
    try {
        action();
    } catch (const ComputerError &error) {
        return error.description();
    }
    return "no error";
}

using Strings = std::vector<std::string>;

} // namespace

// The 1512 by 982 display has a 1331 by 864 screenshot, so x is 665 * 1512 / 1331 = 755.43 and y
// is 432 * 982 / 864 = 491. Three clicks have two waits between them and none after the last.
TEST(ComputerController, TripleClickPostsThreePairsWithRisingClickStates)
{
    Fixture f;
    f.controller->click(json(R"({"coordinate": [665, 432]})"),
                        ComputerControlling::MouseButton::left, 3, f.stop());
    EXPECT_EQ(f.log(), (Strings{"hook click 755.43,491", "move 755.43,491", "wait 0.04",
                                "leftDown 755.43,491 b0 c1", "leftUp 755.43,491 b0 c1", "wait 0.06",
                                "leftDown 755.43,491 b0 c2", "leftUp 755.43,491 b0 c2", "wait 0.06",
                                "leftDown 755.43,491 b0 c3", "leftUp 755.43,491 b0 c3"}));
}

// Both cases click at the fake pointer, 10,20. In the second, the coordinate is a string rather
// than an array and counts as absent, and "banana" adds no modifier.
TEST(ComputerController, ClickButtonsModifiersAndMissingCoordinate)
{
    using Button = ComputerControlling::MouseButton;
    struct Case
    {
        Button button;
        const char *input;
        Strings expected;
    };
    const Case cases[] = {
        {Button::right,
         R"({"text": "cmd+shift"})",
         {"hook click 10,20", "move 10,20", "wait 0.04", "rightDown 10,20 b1 c1 f18",
          "rightUp 10,20 b1 c1 f18"}},
        {Button::center,
         R"({"coordinate": "100,200", "text": "banana"})",
         {"hook click 10,20", "move 10,20", "wait 0.04", "otherDown 10,20 b2 c1",
          "otherUp 10,20 b2 c1"}},
    };
    // A new Fixture for each case, since the log would otherwise carry over.
    for (const Case &c : cases) {
        Fixture f;
        f.controller->click(json(c.input), c.button, 1, f.stop());
        EXPECT_EQ(f.log(), c.expected) << c.input;
    }
}

// The empty log shows that refusal comes before the hook as well as before the first event. In the
// last check, -5 becomes column 0 and 99999 becomes row 863, which is about 980.86 in points.
TEST(ComputerController, MalformedCoordinatesAreRefusedBeforeAnyEvent)
{
    for (const char *input : {R"({"coordinate": [10, 20, 30]})", R"({"coordinate": ["a", 1]})",
                              R"({"coordinate": []})"}) {
        Fixture f;
        EXPECT_EQ(errorOf([&] {
                      f.controller->click(json(input), ComputerControlling::MouseButton::left, 1,
                                          f.stop());
                  }),
                  "coordinate must be [x, y] in screenshot pixels.")
            << input;
        EXPECT_TRUE(f.log().empty()) << input;
    }
    Fixture f;
    EXPECT_EQ(errorOf([&] {
                  f.controller->drag(json(R"({"start_coordinate": [1], "coordinate": [1, 2]})"),
                                     f.stop());
              }),
              "start_coordinate must be [x, y] in screenshot pixels.");
    // Numbers beyond the screenshot are clamped to its last column and row.
    EXPECT_EQ(f.controller->point(json(R"({"coordinate": [-5, 99999]})"), "coordinate"),
              (Point{0, 863.0 * 982 / 864}));
}

TEST(ComputerController, NonFiniteCoordinatesAreMalformedNotConverted)
{
    Fixture f;
    JSONValue input;
    // Built directly, because JSON text has no way to write NaN.
    input.set("coordinate", JSONValue::Array{std::numeric_limits<double>::quiet_NaN(), 5.0});
    EXPECT_EQ(errorOf([&] { f.controller->point(input, "coordinate"); }),
              "coordinate must be [x, y] in screenshot pixels.");
    EXPECT_EQ(errorOf([&] {
                  f.controller->zoom({0, 0, std::numeric_limits<double>::infinity(), 4});
              }),
              "zoom needs region [x0, y0, x1, y1].");
}

// 55 is cmd, 8 is c and 36 is Return. The cmd release carries no flags, since the modifier is no
// longer held then.
TEST(ComputerController, KeyPressesCombosInOrderWithWaits)
{
    Fixture f;
    f.controller->key("cmd+c Return", 1, f.stop());
    EXPECT_EQ(f.log(), (Strings{"hook key", "down 55 f16", "down 8 f16", "up 8 f16", "up 55",
                                "wait 0.025", "down 36", "up 36", "wait 0.025"}));
}

TEST(ComputerController, KeyRepeatCountIsClampedAndEmptyTextPostsNothing)
{
    // Counts presses of Return, whose key code is 36, for a given repeat count.
    const auto returnPresses = [](int repeat) {
        Fixture f;
        f.controller->key("Return", repeat, f.stop());
        return std::count(f.log().begin(), f.log().end(), "down 36");
    };
    EXPECT_EQ(returnPresses(0), 1);
    EXPECT_EQ(returnPresses(3), 3);
    EXPECT_EQ(returnPresses(1000), 100);

    Fixture f;
    // Blank text splits into no combos. The hook has run by then, so it is the one entry in the
    // log.
    f.controller->key("   ", 5, f.stop());
    EXPECT_EQ(f.log(), Strings{"hook key"});
}

// Combos are parsed one at a time, so cmd+c is fully pressed, released and waited for before
// "banana" is refused.
TEST(ComputerController, UnknownComboStopsAfterEarlierPresses)
{
    Fixture f;
    EXPECT_EQ(errorOf([&] { f.controller->key("cmd+c banana", 1, f.stop()); }),
              "Unknown key \"banana\". Use names like Return, Tab, Escape, cmd+c, ctrl+shift+t.");
    EXPECT_EQ(f.log(), (Strings{"hook key", "down 55 f16", "down 8 f16", "up 8 f16", "up 55",
                                "wait 0.025"}));
}

TEST(ComputerController, TypingSendsChunksAndPressesTabAndReturn)
{
    struct Case
    {
        std::string text;
        Strings expected;
    };
    // A chunk goes out once it exceeds 15 units, so 40 letters are sent as 16, 16 and 8. The last
    // piece is flushed at the end without a wait.
    const std::string sixteen(16, 'x');
    const Case cases[] = {
        {"ab\tc", {"hook type", "text ab", "down 48", "up 48", "text c"}},
        {std::string(40, 'x'),
         {"hook type", "text " + sixteen, "wait 0.008", "text " + sixteen, "wait 0.008",
          "text " + std::string(8, 'x')}},
        // A surrogate pair that completes a chunk makes it 17 units.
        {std::string(15, 'y') + "😀z",
         {"hook type", "text " + std::string(15, 'y') + "😀", "wait 0.008", "text z"}},
        {"a\r\nb",
         {"hook type", "text a", "down 36", "up 36", "wait 0.015", "down 36", "up 36", "wait 0.015",
          "text b"}},
        {"", {"hook type"}},
        {"h\xC3\xA9llo", {"hook type", "text héllo"}},
        {"a\xFF", {"hook type", "text a\xEF\xBF\xBD"}}, // a stray byte types as U+FFFD
    };
    for (const Case &c : cases) {
        Fixture f;
        f.controller->type(c.text, f.stop());
        EXPECT_EQ(f.log(), c.expected) << c.text;
    }
}

// Down is the default direction and is negative, as is right. Amounts are truncated and kept
// within 1 to 50; the string "5" is not a number and leaves the default of 3. Without a coordinate
// there is neither a hook call nor a move.
TEST(ComputerController, ScrollAmountsAndDirections)
{
    struct Case
    {
        const char *input;
        Strings expected;
    };
    const Case cases[] = {
        {R"({"scroll_amount": 0})", {"scroll v-1 h0"}},
        {R"({"scroll_amount": 2.9, "scroll_direction": "up"})", {"scroll v2 h0"}},
        {R"({"scroll_amount": 500, "scroll_direction": "left"})", {"scroll v0 h50"}},
        {R"({"scroll_amount": -7, "scroll_direction": "right"})", {"scroll v0 h-1"}},
        {R"({"scroll_amount": "5", "text": "shift"})", {"scroll v-3 h0 f2"}},
        {R"({"coordinate": [0, 0]})", {"hook scroll 0,0", "move 0,0", "scroll v-3 h0"}},
    };
    for (const Case &c : cases) {
        Fixture f;
        f.controller->scroll(json(c.input));
        EXPECT_EQ(f.log(), c.expected) << c.input;
    }

    Fixture f;
    EXPECT_EQ(errorOf([&] {
                  // Direction names are matched with their case, so "Up" is refused.
                  f.controller->scroll(json(R"({"coordinate": [0, 0], "scroll_direction": "Up"})"));
              }),
              "scroll_direction must be up, down, left or right.");
    EXPECT_EQ(f.log(), (Strings{"hook scroll 0,0", "move 0,0"})); // moved before the check
}

TEST(ComputerController, DragMovesInTwentyStepsThenReleases)
{
    Fixture f;
    f.desktop->displayList = {{1, {{0, 0}, {1000, 1000}}, 1000}}; // points equal pixels
    f.controller->drag(
        json(R"({"start_coordinate": [0, 0], "coordinate": [200, 100], "text": "alt"})"), f.stop());
    Strings expected{"hook drag 200,100", "move 0,0", "leftDown 0,0 b0 c0 f8"};
    // Each step advances by 10,5 and is followed by its own wait. The final release repeats the
    // last position, 200,100.
    for (int i = 1; i <= 20; ++i) {
        expected.push_back("drag " + formatPoint({200.0 * i / 20, 100.0 * i / 20}) + " f8");
        expected.push_back("wait 0.012");
    }
    expected.push_back("leftUp 200,100 b0 c0 f8");
    EXPECT_EQ(f.log(), expected);

    // A missing start is not an array error from point(), so the message names both coordinates.
    Fixture g;
    EXPECT_EQ(errorOf([&] { g.controller->drag(json(R"({"coordinate": [1, 2]})"), g.stop()); }),
              "left_click_drag needs start_coordinate and coordinate.");
}

TEST(ComputerController, CancelledDragStillReleasesTheButton)
{
    Fixture f;
    f.desktop->displayList = {{1, {{0, 0}, {1000, 1000}}, 1000}};
    // Each step covers 200 / 20 = 10 points, so the stop inside the fifth wait finds the pointer
    // at x 50.
    f.stopAfterWaits = 5;
    EXPECT_THROW(f.controller->drag(json(R"({"start_coordinate": [0, 0], "coordinate": [200, 0]})"),
                                    f.stop()),
                 Cancelled);
    // Guards the index below: with fewer than two entries, size() - 2 would wrap around.
    ASSERT_GE(f.log().size(), 2u);
    EXPECT_EQ(f.log()[f.log().size() - 2], "wait 0.012");
    EXPECT_EQ(f.log().back(), "leftUp 50,0 b0 c0"); // where the fifth step left the pointer
}

// A hold of 1000 s is cut to 300. The key code of "a" is 0, which must count as a valid key. In
// the second part the stop comes during the wait, and the releases are the same as after a full
// hold.
TEST(ComputerController, HeldKeyIsReleasedAfterTheHoldAndOnCancellation)
{
    Fixture f;
    f.controller->holdKey("shift+a", 1000, f.stop());
    EXPECT_EQ(f.log(), (Strings{"down 56 f2", "down 0 f2", "wait 300", "up 0 f2", "up 56"}));

    Fixture g;
    g.stopAfterWaits = 1;
    EXPECT_THROW(g.controller->holdKey("ctrl+x", 2, g.stop()), Cancelled);
    EXPECT_EQ(g.log(), (Strings{"down 59 f4", "down 7 f4", "wait 2", "up 7 f4", "up 59"}));

    // Modifiers alone have no key to hold, so the call is refused before anything is pressed.
    Fixture h;
    EXPECT_EQ(
        errorOf([&] { h.controller->holdKey("cmd+shift", 1, h.stop()); }),
        "Unknown key \"cmd+shift\". Use names like Return, Tab, Escape, cmd+c, ctrl+shift+t.");
    EXPECT_TRUE(h.log().empty());
}

// The capture covers the whole display in points, 1512 by 982, and the picture is then scaled down
// to the 1331 by 864 shot.
TEST(ComputerController, ScreenshotIsAJPEGOfTheShotSize)
{
    Fixture f;
    const ToolResultContent image = f.controller->screenshot();
    EXPECT_EQ(image.kind, ToolResultContent::Kind::image);
    EXPECT_EQ(image.mediaType, "image/jpeg");
    EXPECT_EQ(jpegSize(image), (std::pair{1331, 864}));
    ASSERT_EQ(f.desktop->captures.size(), 1u);
    EXPECT_EQ(f.desktop->captures[0], (std::pair{uint32_t(7), Rect{{0, 0}, {1512, 982}}}));
}

// At 1000 by 1000 the screenshot matches the display's points, so region numbers can be compared
// with capture rectangles directly.
TEST(ComputerController, ZoomNormalisesTheRegion)
{
    Fixture f;
    f.desktop->displayList = {{1, {{0, 0}, {1000, 1000}}, 2000}}; // two device pixels a point
    f.controller->zoom({300, 200, 100, 50});
    f.controller->zoom({100, 50, 300, 200});
    // Equal corners are widened to one point, which at two device pixels a point gives an image of
    // 2 by 2.
    const ToolResultContent tiny = f.controller->zoom({5, 5, 5, 5});
    ASSERT_EQ(f.desktop->captures.size(), 3u);
    EXPECT_EQ(f.desktop->captures[0], f.desktop->captures[1]);
    EXPECT_EQ(f.desktop->captures[0].second, (Rect{{100, 50}, {200, 150}}));
    EXPECT_EQ(f.desktop->captures[2].second, (Rect{{5, 5}, {1, 1}}));
    EXPECT_EQ(jpegSize(tiny), (std::pair{2, 2})); // one point at device resolution

    for (const std::vector<double> &bad : {std::vector<double>{}, {1, 2, 3}, {1, 2, 3, 4, 5}})
        EXPECT_EQ(errorOf([&] { f.controller->zoom(bad); }), "zoom needs region [x0, y0, x1, y1].");
}

TEST(ComputerController, RefusesInputWithoutControlAndPicturesWithoutSight)
{
    Fixture f;
    f.desktop->control = false;
    const std::string accessibility = ComputerError::accessibilityNotGranted().description();
    // Holds both coordinates in valid form, so the missing permission is the one reason left for
    // click(), drag() and scroll() to refuse.
    const JSONValue input = json(R"({"coordinate": [1, 2], "start_coordinate": [3, 4]})");
    EXPECT_EQ(errorOf([&] {
                  f.controller->click(input, ComputerControlling::MouseButton::left, 1, f.stop());
              }),
              accessibility);
    EXPECT_EQ(errorOf([&] { f.controller->drag(input, f.stop()); }), accessibility);
    EXPECT_EQ(errorOf([&] { f.controller->mouseButton(true); }), accessibility);
    EXPECT_EQ(errorOf([&] { f.controller->scroll(input); }), accessibility);
    EXPECT_EQ(errorOf([&] { f.controller->key("a", 1, f.stop()); }), accessibility);
    EXPECT_EQ(errorOf([&] { f.controller->holdKey("a", 1, f.stop()); }), accessibility);
    EXPECT_EQ(errorOf([&] { f.controller->type("a", f.stop()); }), accessibility);
    EXPECT_TRUE(f.log().empty()); // no hook, no event

    f.desktop->see = false;
    const std::string recording = ComputerError::screenRecordingNotGranted().description();
    EXPECT_EQ(errorOf([&] { f.controller->screenshot(); }), recording);
    EXPECT_EQ(errorOf([&] { f.controller->zoom({0, 0, 1, 1}); }), recording);
    EXPECT_TRUE(f.desktop->captures.empty());

    // With sight restored but no display listed, the screenshot passes the permission check and
    // fails when a display is chosen.
    f.desktop->see = true;
    f.desktop->displayList.clear();
    EXPECT_EQ(errorOf([&] { f.controller->screenshot(); }), "Couldn't find a display to control.");
}

// Display 2 covers x 1512 to 3432 and y -98 to 982, so the pointer at 2000,0 lies on it.
TEST(ComputerController, ChoosesTheDisplayUnderThePointerUntilReset)
{
    Fixture f;
    f.desktop->displayList = {{1, {{0, 0}, {1512, 982}}, 1512},
                              {2, {{1512, -98}, {1920, 1080}}, 1920}};
    f.desktop->pointer = Point{2000, 0};
    EXPECT_EQ(f.controller->ensureGeometry().displayID, 2u);
    EXPECT_EQ(f.controller->ensureGeometry().shotSize, (Size{1430, 804}));

    f.desktop->pointer = Point{10, 10};
    // The pointer is on display 1 now, but moving it does not invalidate the cache; resetDisplay()
    // does.
    EXPECT_EQ(f.controller->ensureGeometry().displayID, 2u); // cached
    f.controller->resetDisplay();
    EXPECT_EQ(f.controller->ensureGeometry().displayID, 1u);

    f.desktop->pointer = Point{-500, 5000}; // on no display: the main one
    f.controller->resetDisplay();
    EXPECT_EQ(f.controller->ensureGeometry().displayID, 1u);
}

TEST(ComputerController, ChoosesAgainWhenTheDisplayLayoutChanges)
{
    Fixture f;
    EXPECT_EQ(f.controller->ensureGeometry().bounds.size.width, 1512);
    // The id stays 7, so the new size must be noticed through the layout number, not through the
    // id.
    f.desktop->displayList = {{7, {{0, 0}, {1920, 1080}}, 1920}};
    ++f.desktop->generation;
    const DisplayGeometry geometry = f.controller->ensureGeometry();
    EXPECT_EQ(geometry.bounds.size.width, 1920);
    EXPECT_EQ(geometry.shotSize, (Size{1430, 804}));
}

// 756 * 1331 / 1512 is 665.5 and rounds to 666. At x -100 the pointer is on no display, so the
// only one is chosen and X becomes -88.
TEST(ComputerController, CursorPositionInScreenshotPixelsUnclamped)
{
    Fixture f;
    f.desktop->pointer = Point{756, 491};
    EXPECT_EQ(f.controller->cursorPosition(), "X=666, Y=432");
    f.controller->resetDisplay();
    f.desktop->pointer = Point{-100, 50};
    EXPECT_EQ(f.controller->cursorPosition(), "X=-88, Y=44");
    f.desktop->pointer = std::nullopt; // unreadable: the origin
    EXPECT_EQ(f.controller->cursorPosition(), "X=0, Y=0");
}

TEST(ComputerController, MovesAndButtonsCallNoHook)
{
    Fixture f;
    f.controller->move({3, 4});
    f.controller->mouseButton(true);
    f.controller->mouseButton(false);
    // The button events are at 10,20 rather than 3,4, because mouseButton() asks for the pointer
    // and the fake does not follow moves.
    EXPECT_EQ(f.log(), (Strings{"move 3,4", "leftDown 10,20 b0 c0", "leftUp 10,20 b0 c0"}));
}

TEST(ComputerController, RecordsItsOwnKeyEventsForTheEscapeMonitor)
{
    Fixture f;
    f.controller->key("esc", 1, f.stop());
    const auto record = f.controller->ownEvents();
    // 53 is the key code of Escape. A claim uses up its note, so one press allows one claim for
    // the down event and one for the up event.
    EXPECT_TRUE(record->claim(53, true));
    EXPECT_TRUE(record->claim(53, false));
    EXPECT_FALSE(record->claim(53, true)); // a second Escape is the user's
}
