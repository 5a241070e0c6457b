// The app-side tools as the model sees them and as they behave, run from a worker thread the way
// the agent session runs them, over a scripted screen, the companion on a scripted desktop, the
// offscreen clipboard and a notification server on a private bus.

#include "OndrixApp/AppTools.h"
#include "OndrixApp/Models/Companion/CompanionState.h"
#include "OndrixApp/Services/Notifier.h"
#include "OndrixApp/Services/ScreenCapture.h"
#include "OndrixApp/Services/ScreenCaptureError.h"
#include "OndrixApp/Views/Companion/PointerController.h"
#include "tests/support/FakeNotificationServer.h"
#include "tests/support/GeometryPrinting.h"
#include "tests/support/PrivateDBus.h"
#include "tests/support/QtTestEnvironment.h"
#include "tests/support/ToolOutputPrinting.h"
#include "tests/support/VirtualGuiTime.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QScreen>
#include <QUrl>
#include <QWidget>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace ondrix;

namespace {

// One display the size of the offscreen screen, in one colour.
class FakeCapturer final : public ScreenCapturer
{
public:
    explicit FakeCapturer(Size size) : m_size(size) {}

    // Reads the flag anew at each call, so a test can turn a working screen into a forbidden one
    // after the fixture is built.
    bool canSee() override { return visible; }
    std::vector<DisplayInfo> displays() override
    {
        // The display starts at the origin and its last value equals its width in points, so one
        // pixel stands for one point. The tests count on that: a screenshot x of 12.7 comes out as
        // 12.7 on the desktop.
        return {DisplayInfo{1, Rect(0, 0, m_size.width, m_size.height), m_size.width}};
    }
    // A constant, since the scripted layout stays the same for as long as the object lives.
    uint64_t layoutGeneration() override { return 0; }
    // Ignores which display is asked for, as there is only one, and sizes the picture by the
    // requested region. Fractions of a point are cut off.
    RGBImage capture(uint32_t, Rect region) override
    {
        RGBImage image;
        image.width = int(region.size.width);
        image.height = int(region.size.height);
        // Three bytes per pixel, all equal, which gives an even grey. Both factors are widened to
        // size_t before multiplying, so a large region can't overflow int.
        image.pixels.assign(size_t(image.width) * size_t(image.height) * 3, 0x80);
        return image;
    }

    std::atomic<bool> visible = true;

private:
    const Size m_size;
};

// A desktop of one screen with the mouse resting at its centre, so the companion's surroundings
// don't depend on the machine that runs the tests.
class ScriptedDesktop final : public CompanionDesktop
{
public:
    explicit ScriptedDesktop(Rect frame) : m_frame(frame) {}
    Point mouseLocation() override { return {m_frame.midX(), m_frame.midY()}; }
    std::vector<CompanionScreen> screens() override { return {{m_frame, m_frame, true}}; }

private:
    const Rect m_frame;
};

// Needs a running QGuiApplication. The capturer, the companion's desktop and the expected
// coordinates all take their size from here, so they agree whatever size the offscreen platform
// has.
Size offscreenSize()
{
    const QRect geometry = QGuiApplication::primaryScreen()->geometry();
    return Size{double(geometry.width()), double(geometry.height())};
}

// The seven tools over a capture of the offscreen screen and a companion.
struct AppToolsFixture
{
    // Without a notifier the tools are still built; only the notification test passes one. It must
    // outlive the fixture's use of it, which is why that test declares it first.
    explicit AppToolsFixture(Notifier *notifier = nullptr)
        : capturer(std::make_shared<FakeCapturer>(offscreenSize())), capture(capturer),
          pointer(state, time,
                  std::make_unique<ScriptedDesktop>(
                      Rect(0, 0, offscreenSize().width, offscreenSize().height)),
                  nullptr),
          tools(AppTools::make({&pointer, &capture, notifier}))
    {}

    // Throws for an unknown name, so a misspelt tool ends the test with that name instead of
    // dereferencing nothing.
    AgentTool &tool(const std::string &name)
    {
        for (const auto &tool : tools)
            if (tool->name() == name)
                return *tool;
        throw std::runtime_error("no tool " + name);
    }

    // Runs the tool on a worker, as a session does, while the GUI thread serves it.
    ToolOutput run(const std::string &name, const JSONValue &input)
    {
        // Looked up before the worker starts: an exception thrown here reaches the test framework,
        // while one leaving the worker's function would terminate the process.
        AgentTool &called = tool(name);
        ToolOutput output;
        std::atomic<bool> done = false;
        // The output is written before `done` is set, so the GUI thread reads a finished result
        // once it sees the flag. The empty queued call wakes the event loop, which might otherwise
        // sleep on with no event to make it look at the flag again.
        std::jthread worker([&] {
            output = called.run(input, ToolContext{});
            done = true;
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
        });
        // The GUI thread has to process events here instead of joining at once: the tool waits for
        // desktop work that is done on this very thread, so a plain join would block both.
        EXPECT_TRUE(qttest::processEventsUntil([&] { return done.load(); }));
        return output;
    }

    // Goes to the capture directly, not through capture_screen, so the pointing tests get their
    // snapshot without depending on another tool.
    void takeScreenshot() { qttest::awaitTask(capture.captureScreenUnderCursor()); }

    // Members are built in this order and destroyed in reverse, and the order matters: the state
    // uses the time, the pointer uses state and time, and the tools are given the addresses of
    // pointer and capture.
    test::VirtualGuiTime time;
    CompanionState state{time};
    // Shared with the capture, and kept here so that a test can still reach `visible`.
    std::shared_ptr<FakeCapturer> capturer;
    ScreenCapture capture;
    PointerController pointer;
    std::vector<std::shared_ptr<AgentTool>> tools;
};

// Records the links the desktop is asked to open, in place of the user's browser and mail app.
class LinkRecorder final : public QObject
{
    Q_OBJECT

public:
    // Qt keeps URL handlers for the whole process and calls them by method name, so from here on
    // QDesktopServices hands links of these three schemes to open().
    LinkRecorder()
    {
        for (const char *scheme : {"http", "https", "mailto"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
    }
    // Takes the handlers out again. Left in place they would refer to a destroyed object, and the
    // test that needs a desktop without handlers would depend on the order of the tests.
    ~LinkRecorder() override
    {
        for (const char *scheme : {"http", "https", "mailto"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }

    // Has to be invokable with a single QUrl, because Qt finds it by the name given at
    // registration; renaming it alone compiles but records nothing.
    Q_INVOKABLE void open(const QUrl &url) { opened.push_back(url.toString()); }

    QStringList opened;
};

} // namespace

TEST(AppTools, OffersSevenReadOnlyToolsAsTheModelSeesThem)
{
    struct Entry
    {
        const char *name;
        const char *description;
        const char *schema;
    };
    // The order counts: entries are compared with the tools by index. The wording is what the
    // model reads, so a changed description or schema has to be changed here too.
    const Entry catalogue[] = {
        {"capture_screen",
         "Take a screenshot of the display under the user's cursor to see what they're looking "
         "at. Use when the user refers to something on screen and no screenshot was shared this "
         "turn. After this, point_at/highlight_area coordinates refer to this image.",
         R"({"type": "object", "properties": {}, "required": []})"},
        {"point_at",
         "Point at something on the user's screen: Ondrix flies to that spot and shows your "
         "label. x/y are pixel coordinates in the most recent screenshot (origin top-left). Use "
         "for 'where is\u2026', 'which button\u2026', 'show me\u2026'.",
         R"({"type": "object", "properties": {
                "x": {"type": "number", "description": "X in screenshot pixels."},
                "y": {"type": "number", "description": "Y in screenshot pixels."},
                "label": {"type": "string",
                          "description": "Short label shown next to the pointer (max ~8 words)."}},
             "required": ["x", "y", "label"]})"},
        {"highlight_area",
         "Draw a highlight box around an area of the user's screen with a label. Coordinates are "
         "screenshot pixels (origin top-left) of the most recent screenshot.",
         R"({"type": "object", "properties": {
                "x": {"type": "number", "description": "Left edge in screenshot pixels."},
                "y": {"type": "number", "description": "Top edge in screenshot pixels."},
                "width": {"type": "number", "description": "Width in pixels."},
                "height": {"type": "number", "description": "Height in pixels."},
                "label": {"type": "string", "description": "Short label."}},
             "required": ["x", "y", "width", "height"]})"},
        {"open_url",
         "Open a URL in the user's default browser (or a mailto:/app link). Use for booking "
         "pages, documents, search results the user wants to see.",
         R"({"type": "object", "properties": {
                "url": {"type": "string", "description": "Absolute URL."}},
             "required": ["url"]})"},
        {"read_clipboard", "Read the text currently on the user's clipboard.",
         R"({"type": "object", "properties": {}, "required": []})"},
        {"write_clipboard", "Copy text to the user's clipboard so they can paste it.",
         R"({"type": "object", "properties": {
                "text": {"type": "string", "description": "Text to copy."}},
             "required": ["text"]})"},
        {"show_notification",
         "Show a desktop notification to the user (e.g. a reminder or a finished result summary).",
         R"({"type": "object", "properties": {
                "title": {"type": "string", "description": "Title."},
                "body": {"type": "string", "description": "Body text."}},
             "required": ["title"]})"},
    };
    // Names, descriptions, schemas and risks are available with no service at all.
    const auto tools = AppTools::make(AppTools::Services{});
    // Stops the test on a mismatch, since the loop below uses the tools' index to read the table.
    ASSERT_EQ(tools.size(), std::size(catalogue));
    for (size_t i = 0; i < tools.size(); ++i) {
        SCOPED_TRACE(catalogue[i].name);
        EXPECT_EQ(tools[i]->name(), catalogue[i].name);
        EXPECT_EQ(tools[i]->description(), catalogue[i].description);
        // The expected schema is parsed and written out again by the same code as the tool's, so
        // the line breaks and indentation in the table make no difference.
        EXPECT_EQ(tools[i]->inputSchema().jsonString(),
                  JSONValue::parse(catalogue[i].schema).jsonString());
        EXPECT_EQ(tools[i]->risk(), ToolRisk::readOnly);
    }
}

TEST(AppTools, AFailedCaptureTellsTheModelWhy)
{
    AppToolsFixture fixture;
    fixture.capturer->visible = false;
    // The expected text comes from the error itself, so this checks that the tool passes the
    // reason on, flagged as an error, and not how the reason is worded.
    EXPECT_EQ(fixture.run("capture_screen", JSONValue::object({})),
              ToolOutput::text(ScreenCaptureError::permissionDenied().description(), true));
    // A failed capture leaves no snapshot behind that later coordinates could be measured against.
    EXPECT_FALSE(fixture.capture.lastSnapshot());
}

TEST(AppTools, PointsAtAScreenshotPixelAndAnswersInWholeNumbers)
{
    AppToolsFixture fixture;
    fixture.takeScreenshot();
    // The answer cuts fractions off instead of rounding, so 12.7 is reported as 12 and not 13, and
    // 40 appears without decimals. The companion's target keeps the fraction: on a screen 800
    // points high it would be (12.7, 760).
    const ToolOutput output = fixture.run(
        "point_at", JSONValue::object({{"x", 12.7}, {"y", 40}, {"label", "Save button"}}));
    EXPECT_EQ(output, ToolOutput::text("Pointing at (12, 40): Save button"));
    // Pixels count from the picture's top; the companion's points from the screen's bottom.
    EXPECT_EQ(fixture.pointer.target(), (Point{12.7, offscreenSize().height - 40}));
    EXPECT_EQ(fixture.state.bubble(), QStringLiteral("Save button"));
}

TEST(AppTools, PointingAndHighlightingRefuseBadInputAndWaitForAScreenshot)
{
    struct Case
    {
        const char *name;
        const char *tool;
        JSONValue input;
        bool screenshot;
        std::string answer;
    };
    const std::string numbers = "x, y, width and height are required numbers.";
    const std::string noScreenshot = "No screenshot yet. Call capture_screen first.";
    // Each case has one thing wrong. Those with bad numbers have a screenshot, and those without a
    // screenshot have good numbers, so the answer can only come from the check under test. A
    // number given as text, such as "12", is refused and not converted.
    const Case cases[] = {
        {"x as text", "point_at", JSONValue::object({{"x", "12"}, {"y", 40}, {"label", "Here"}}),
         true, "x and y are required numbers."},
        {"no y", "point_at", JSONValue::object({{"x", 12}, {"label", "Here"}}), true,
         "x and y are required numbers."},
        {"point before any screenshot", "point_at",
         JSONValue::object({{"x", 12}, {"y", 40}, {"label", "Here"}}), false, noScreenshot},
        {"no height", "highlight_area", JSONValue::object({{"x", 1}, {"y", 2}, {"width", 3}}), true,
         numbers},
        {"highlight before any screenshot", "highlight_area",
         JSONValue::object({{"x", 1}, {"y", 2}, {"width", 3}, {"height", 4}}), false, noScreenshot},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture for each case, so that no snapshot, target or overlay carries over from
        // the case before.
        AppToolsFixture fixture;
        if (c.screenshot)
            fixture.takeScreenshot();
        EXPECT_EQ(fixture.run(c.tool, c.input), ToolOutput::text(c.answer, true));
        // A refusal must leave the screen alone as well: the companion gets no target and no box
        // is drawn.
        EXPECT_EQ(fixture.pointer.target(), std::nullopt);
        EXPECT_TRUE(fixture.pointer.overlays().empty());
    }
}

TEST(AppTools, ANegativeSizeHighlightsTheSameAreaAsItsMirror)
{
    std::vector<QRect> frames;
    // The second input starts at the opposite corner: 150 - 50 = 100 and 230 - 30 = 200, so both
    // cover x from 100 to 150 and y from 200 to 230.
    for (const JSONValue &input :
         {JSONValue::object({{"x", 100}, {"y", 200}, {"width", 50}, {"height", 30}}),
          JSONValue::object({{"x", 150}, {"y", 230}, {"width", -50}, {"height", -30}})}) {
        AppToolsFixture fixture;
        fixture.takeScreenshot();
        // The label is optional for this tool; without one the answer ends after the colon and the
        // space.
        EXPECT_EQ(fixture.run("highlight_area", input), ToolOutput::text("Highlighted the area: "));
        ASSERT_EQ(fixture.pointer.overlays().size(), 1u);
        // Copied out now, because the overlay is reached through the fixture's pointer, which ends
        // with this round of the loop.
        frames.push_back(fixture.pointer.overlays().front()->geometry());
    }
    // With the margin on each side the left edge is 100 - 6 = 94, the top 200 - 6 = 194, the width
    // 50 + 12 = 62 and the height 30 + 12 = 42. Widget geometry counts from the top as the
    // screenshot does, so y isn't mirrored here.
    EXPECT_EQ(frames[0], frames[1]);
    // The box frames the area with a margin of 6 points: (100, 200) to (150, 230) in pixels.
    EXPECT_EQ(frames[0], QRect(94, 194, 62, 42));
}

TEST(AppTools, OpensWebAndMailLinksOnly)
{
    struct Case
    {
        JSONValue input;
        std::string answer;
        bool isError;
        QString opened; // empty: nothing opened
    };
    const std::string absolute = "A valid absolute URL is required.";
    const std::string schemes = "Only http, https and mailto links can be opened.";
    // The answer repeats the link as the model wrote it, while QUrl lowers the case of scheme and
    // host but not of the path. The refusals come in two kinds: well-formed links of another
    // scheme, and input that is no absolute URL, be it without a scheme, with a raw space, with a
    // scheme starting with a digit, not a string, or missing.
    const Case cases[] = {
        {JSONValue::object({{"url", "HTTPS://Example.com/Booking"}}),
         "Opened HTTPS://Example.com/Booking", false,
         QStringLiteral("https://example.com/Booking")},
        {JSONValue::object({{"url", "mailto:ann@example.com?subject=Lunch"}}),
         "Opened mailto:ann@example.com?subject=Lunch", false,
         QStringLiteral("mailto:ann@example.com?subject=Lunch")},
        {JSONValue::object({{"url", "file:///etc/passwd"}}), schemes, true, {}},
        {JSONValue::object({{"url", "javascript:alert(1)"}}), schemes, true, {}},
        {JSONValue::object({{"url", "example.com/page"}}), absolute, true, {}},
        {JSONValue::object({{"url", "https://example.com/a page"}}), absolute, true, {}},
        {JSONValue::object({{"url", "1http://example.com"}}), absolute, true, {}},
        {JSONValue::object({{"url", 42}}), absolute, true, {}},
        {JSONValue::object({}), absolute, true, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input.jsonString());
        AppToolsFixture fixture;
        // One recorder for each case, so its list starts empty and its handlers are gone before
        // the next one registers.
        LinkRecorder links;
        EXPECT_EQ(fixture.run("open_url", c.input), ToolOutput::text(c.answer, c.isError));
        // Compares the whole list, so a link opened twice fails as surely as one not opened.
        EXPECT_EQ(links.opened, c.opened.isEmpty() ? QStringList() : QStringList{c.opened});
    }
}

TEST(AppTools, ALinkThatNothingOpensIsNotReportedAsOpened)
{
    AppToolsFixture fixture; // no handler: the offscreen desktop opens nothing
    EXPECT_EQ(fixture.run("open_url", JSONValue::object({{"url", "https://example.com/"}})),
              ToolOutput::text("Couldn't open https://example.com/: no application on this "
                               "computer opens such links.",
                               true));
}

TEST(AppTools, ReadsAtMostTwentyThousandCharactersOfTheClipboard)
{
    AppToolsFixture fixture;
    // Longer than the limit by 10000 characters. The expected answer is exactly the first 20000,
    // with no note about the rest.
    QGuiApplication::clipboard()->setText(QString(30000, u'x'));
    EXPECT_EQ(fixture.run("read_clipboard", JSONValue::object({})),
              ToolOutput::text(std::string(20000, 'x')));
    // An empty clipboard gets a sentence instead of an empty answer.
    QGuiApplication::clipboard()->clear();
    EXPECT_EQ(fixture.run("read_clipboard", JSONValue::object({})),
              ToolOutput::text("The clipboard has no text."));
}

TEST(AppTools, WritingTheClipboardWithoutTextStillCopies)
{
    AppToolsFixture fixture;
    // Something is on the clipboard beforehand, so the test can tell that a missing text replaces
    // it with nothing and doesn't leave it as it was.
    QGuiApplication::clipboard()->setText(QStringLiteral("what the user had"));
    EXPECT_EQ(fixture.run("write_clipboard", JSONValue::object({})),
              ToolOutput::text("Copied to clipboard."));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString());
    EXPECT_EQ(fixture.run("write_clipboard", JSONValue::object({{"text", "Flight LH 441"}})),
              ToolOutput::text("Copied to clipboard."));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Flight LH 441"));
}

TEST(AppTools, ANotificationWithoutTitleIsTitledWithTheProgramsName)
{
    test::PrivateDBus bus;
    // The server is on the bus before the notifier sets itself up, and each has a connection of
    // its own, so the notification really travels over the private bus.
    test::FakeNotificationServer server(bus.connect(), {QStringLiteral("body")});
    Notifier notifier(bus.connect());
    notifier.setUp();
    AppToolsFixture fixture(&notifier);
    // The schema calls the title required, yet the tool copes without one and fills in the
    // program's name.
    EXPECT_EQ(fixture.run("show_notification", JSONValue::object({{"body", "Tea is ready."}})),
              ToolOutput::text("Notification shown."));
    // The tool's answer doesn't prove that the server has the message yet, so wait for it. The
    // assertion also keeps front() from being called on an empty list.
    ASSERT_TRUE(qttest::processEventsUntil([&] { return !server.notifications().empty(); }));
    EXPECT_EQ(server.notifications().front().summary, QStringLiteral("Ondrix"));
    EXPECT_EQ(server.notifications().front().body, QStringLiteral("Tea is ready."));
}

TEST(AppTools, AStoppedRunGetsNoDesktopWork)
{
    AppToolsFixture fixture;
    // With a screenshot and valid input the call would otherwise succeed, so the stop is the only
    // reason left for it to fail.
    fixture.takeScreenshot();
    std::stop_source stop;
    // Requested before the tool starts, so this covers a run that is already stopped, not one
    // stopped in the middle of its wait.
    stop.request_stop();
    // Called straight on the GUI thread, unlike in the other tests. That works because a stopped
    // run doesn't wait for desktop work, which nothing would serve while this call is in progress.
    const ToolOutput output = fixture.tool("point_at")
                                  .run(JSONValue::object({{"x", 1}, {"y", 2}, {"label", "Here"}}),
                                       ToolContext{std::nullopt, false, stop.get_token()});
    EXPECT_EQ(output, ToolOutput::text("Cancelled by user.", true));
    EXPECT_EQ(fixture.pointer.target(), std::nullopt);
}

#include "AppToolsTests.moc"
