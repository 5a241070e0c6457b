/*
 * Gives the agent its app-side tools (screenshot, pointing, highlighting, links, clipboard,
 * notifications) and the context preamble that tells it the time, the locale and the application
 * the user works in. A tool's body checks its input on the calling thread, then hands the part
 * that touches Qt or the shared services to the GUI thread and waits for the answer. Bad input, a
 * stopped run or a failed capture come back as error outputs for the model to read. The tools
 * share one Services value, and pointing and highlighting need the capture service to hold a
 * snapshot, since its mapping turns screenshot pixels into screen positions.
 */
#include "OndrixApp/AppTools.h"

#include "OndrixApp/Services/AppIdentity.h"
#include "OndrixApp/Services/FrontmostTracker.h"
#include "OndrixApp/Services/GuiThread.h"
#include "OndrixApp/Services/Notifier.h"
#include "OndrixApp/Services/ScreenCapture.h"
#include "OndrixApp/Views/Companion/PointerController.h"
#include "OndrixCore/Agent/ClosureTool.h"
#include "OndrixCore/Agent/SystemPrompts.h"
#include "OndrixCore/Foundation/Calendar.h"
#include "OndrixCore/Foundation/Text.h"
#include "OndrixCore/Storage/AppSettings.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>

namespace ondrix {

namespace {

using Services = AppTools::Services;
using SharedServices = std::shared_ptr<const Services>;

// The agent's own word for a call its run stopped.
const std::string kCancelled = "Cancelled by user.";
const std::string kNoScreenshot = "No screenshot yet. Call capture_screen first.";

// A coordinate as the model reads it back: the whole number, fraction dropped. Beyond 64-bit
// integers a double holds no fraction anyway, so its exact digits are written.
std::string wholeNumber(double value)
{
    // 412.7 ends up as "412" by either road: where intValue() gives nothing, the code below
    // truncates the value itself.
    if (const auto whole = JSONValue(value).intValue())
        return std::to_string(*whole);
    // The largest double has 309 digits before the point, so 400 bytes also hold a sign and the
    // terminator.
    char text[400];
    std::snprintf(text, sizeof text, "%.0f", std::trunc(value));
    return text;
}

// Runs `work` (returning a ToolOutput, or a coroutine of one) on the GUI thread and waits for it.
template <typename Work> ToolOutput onGuiThread(Work work, const ToolContext &context)
{
    // An empty result means the work delivered no output; the two returns below tell the model
    // why.
    if (auto output = runOnGuiThread(std::move(work), context.stop))
        return std::move(*output);
    // The stop is tested first, so a run the user cancelled is reported as such and not as the
    // program quitting.
    if (context.stop.stop_requested())
        return ToolOutput::text(kCancelled, true);
    return ToolOutput::text("Ondrix is quitting.", true);
}

// Whether `text` starts with an RFC 3986 scheme: a letter, then letters, digits, "+", "-" or
// ".", then ":". Returns the scheme.
std::optional<QString> schemeOf(const QString &text)
{
    const qsizetype colon = text.indexOf(u':');
    // Covers both a missing colon (-1) and a colon in first place (0), which would leave an empty
    // scheme.
    if (colon <= 0)
        return std::nullopt;
    for (qsizetype i = 0; i < colon; ++i) {
        const QChar c = text.at(i);
        const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
        const bool digit = c >= u'0' && c <= u'9';
        // The first character must be a letter: "a+b:x" passes and gives "a+b", while "9p:x" fails
        // at index 0. Only ASCII letters and digits count, so an accented letter fails too.
        if (!letter && (i == 0 || (!digit && c != u'+' && c != u'-' && c != u'.')))
            return std::nullopt;
    }
    return text.left(colon);
}

// Takes the services by value: the coroutine's frame then holds its own share of them across the
// suspension, when a reference to the caller's variable could dangle.
QCoro::Task<ToolOutput> captureOnGuiThread(SharedServices services)
{
    ScreenCapture *capture = services->capture;
    if (!capture)
        co_return ToolOutput::text("Couldn't find the display under the cursor.", true);
    // Whatever the capture throws ends here as an error output, so the agent gets an answer it can
    // act on.
    try {
        // A task of its own statement: a temporary awaited across a suspension is not safe with
        // this compiler.
        QCoro::Task<ScreenSnapshot> capturing = capture->captureScreenUnderCursor();
        const ScreenSnapshot snapshot = co_await std::move(capturing);
        ToolOutput output;
        // The size tells the model the range of the coordinates it may send back: a 1280 by 800
        // capture reads "Screenshot 1280×800 px (origin top-left)." The image follows as a second
        // content item.
        output.content.push_back(ToolResultContent::makeText(
            "Screenshot " + wholeNumber(snapshot.mapping.pixelSize.width) + "\u00d7" +
            wholeNumber(snapshot.mapping.pixelSize.height) + " px (origin top-left)."));
        output.content.push_back(ToolResultContent::makeImage(snapshot.jpegBase64, "image/jpeg"));
        co_return output;
    } catch (const std::exception &error) {
        co_return ToolOutput::text(error.what(), true);
    } catch (...) {
        co_return ToolOutput::text("Couldn't take the screenshot.", true);
    }
}

ToolOutput captureScreen(const SharedServices &services, const ToolContext &context)
{
    // The lambda returns a coroutine, not a finished output; onGuiThread waits until the coroutine
    // has completed.
    return onGuiThread([services] { return captureOnGuiThread(services); }, context);
}

// A missing label becomes an empty string, so pointing and highlighting go on without one even
// where the schema asks for it.
std::string labelOf(const JSONValue &input)
{
    return input.string("label").value_or("");
}

ToolOutput pointAt(const SharedServices &services, const JSONValue &input,
                   const ToolContext &context)
{
    // Zero is a valid coordinate; the test below asks only whether a number was given.
    const auto x = input.number("x");
    const auto y = input.number("y");
    if (!x || !y)
        return ToolOutput::text("x and y are required numbers.", true);
    const std::string label = labelOf(input);
    // The work captures copies of the numbers and the label and shares ownership of the services,
    // so it does not depend on this call's references.
    return onGuiThread(
        [services, x = *x, y = *y, label] {
            const ScreenCapture *capture = services->capture;
            // Looked up inside the GUI-thread work, so the coordinates are mapped with the
            // snapshot that is current when the pointer moves, not when the call was made.
            if (!capture || !capture->lastSnapshot())
                return ToolOutput::text(kNoScreenshot, true);
            const Point spot = capture->lastSnapshot()->mapping.screenPoint(x, y);
            if (PointerController *pointer = services->pointer)
                pointer->point(spot, QString::fromStdString(label), AppTools::kPointSeconds);
            // The answer repeats the model's own screenshot pixels, not the mapped screen
            // position, so its next call can build on the same numbers. It is the same when the
            // pointer controller is gone.
            return ToolOutput::text("Pointing at (" + wholeNumber(x) + ", " + wholeNumber(y) +
                                    "): " + label);
        },
        context);
}

ToolOutput highlightArea(const SharedServices &services, const JSONValue &input,
                         const ToolContext &context)
{
    const auto x = input.number("x");
    const auto y = input.number("y");
    const auto width = input.number("width");
    const auto height = input.number("height");
    // All four numbers are required, but their sign and range are not checked here.
    if (!x || !y || !width || !height)
        return ToolOutput::text("x, y, width and height are required numbers.", true);
    const std::string label = labelOf(input);
    return onGuiThread(
        [services, x = *x, y = *y, width = *width, height = *height, label] {
            const ScreenCapture *capture = services->capture;
            if (!capture || !capture->lastSnapshot())
                return ToolOutput::text(kNoScreenshot, true);
            // Each corner is mapped on its own and the two are sorted, so a negative size frames
            // the same area as its positive mirror.
            const Rect area = capture->lastSnapshot()->mapping.screenRect(x, y, width, height);
            if (PointerController *pointer = services->pointer)
                pointer->highlight(area, QString::fromStdString(label),
                                   AppTools::kHighlightSeconds);
            return ToolOutput::text("Highlighted the area: " + label);
        },
        context);
}

ToolOutput openURL(const JSONValue &input, const ToolContext &context)
{
    const std::optional<std::string> given = input.string("url");
    const QString text = QString::fromStdString(given.value_or(""));
    // Checked by hand rather than by a URL parser: the parsers at hand refuse "mailto:" links,
    // which have no "//".
    const std::optional<QString> scheme = given ? schemeOf(text) : std::nullopt;
    // Any white space refuses the link, also at either end or as a line break: the text is not
    // trimmed first.
    const bool hasSpace =
        std::any_of(text.begin(), text.end(), [](QChar c) { return c.isSpace(); });
    if (!scheme || hasSpace)
        return ToolOutput::text("A valid absolute URL is required.", true);
    // Schemes ignore case, so "HTTPS:" passes. Text such as "foo:bar" has a well-formed scheme and
    // gets this second message, while text without a colon got the one above.
    const QString lowered = scheme->toLower();
    if (lowered != u"http" && lowered != u"https" && lowered != u"mailto")
        return ToolOutput::text("Only http, https and mailto links can be opened.", true);
    // Reading *given is valid here: without a given string there is no scheme, and the function
    // has already returned.
    return onGuiThread(
        [text, given = *given] {
            // The desktop's default handler for the scheme; it answers false when it has none.
            if (!QDesktopServices::openUrl(QUrl(text)))
                return ToolOutput::text("Couldn't open " + given +
                                            ": no application on this computer opens such links.",
                                        true);
            return ToolOutput::text("Opened " + given);
        },
        context);
}

// Runs on the GUI thread because QClipboard belongs to it.
ToolOutput readClipboard(const ToolContext &context)
{
    return onGuiThread(
        [] {
            const QString text = QGuiApplication::clipboard()->text();
            // An empty clipboard, or one that holds only something like an image, is an ordinary
            // answer and not an error.
            if (text.isEmpty())
                return ToolOutput::text("The clipboard has no text.");
            // Longer text is cut at the limit, and the answer does not mention the cut.
            return ToolOutput::text(
                graphemePrefix(text.toStdString(), AppTools::kMaxClipboardCharacters));
        },
        context);
}

ToolOutput writeClipboard(const JSONValue &input, const ToolContext &context)
{
    // Missing text counts as empty: the clipboard's old content is still replaced and the answer
    // is still a success.
    const std::string text = input.string("text").value_or("");
    return onGuiThread(
        [text] {
            QClipboard *clipboard = QGuiApplication::clipboard();
            clipboard->clear();
            auto *data = new QMimeData;
            data->setText(QString::fromStdString(text));
            // The clipboard takes ownership of the data object, so it must not be deleted or
            // reused here.
            clipboard->setMimeData(data);
            return ToolOutput::text("Copied to clipboard.");
        },
        context);
}

ToolOutput showNotification(const SharedServices &services, const JSONValue &input,
                            const ToolContext &context)
{
    // The application's name stands in only when the title is missing; a title given as an empty
    // string is passed on as it is.
    const std::string title = input.string("title").value_or(AppIdentity::kName);
    const std::string body = input.string("body").value_or("");
    return onGuiThread(
        [services, title, body] {
            // Shown or not (no notification server), the answer is the same.
            if (Notifier *notifier = services->notifier)
                notifier->post(QString::fromStdString(title), QString::fromStdString(body));
            return ToolOutput::text("Notification shown.");
        },
        context);
}

// Fixes the risk level for the tools made below; one that needs another level cannot be built
// through this helper.
std::shared_ptr<AgentTool> tool(std::string name, std::string description, JSONValue schema,
                                ClosureTool::Body body)
{
    return std::make_shared<ClosureTool>(std::move(name), std::move(description), std::move(schema),
                                         ToolRisk::readOnly, std::move(body));
}

} // namespace

std::vector<std::shared_ptr<AgentTool>> AppTools::make(PointerController *pointer)
{
    // The engine's registry holds these tools, and the delegate lets go of its views before its
    // engine, so a body may find the pointer controller gone. That is why the bodies test each
    // service for null when they run.
    return make(Services{pointer, ScreenCapture::shared(), Notifier::shared()});
}

std::vector<std::shared_ptr<AgentTool>> AppTools::make(const Services &given)
{
    // Shared by the bodies, which only copy the pointer to it; the guarded pointers inside are
    // read on the GUI thread alone.
    const auto services = std::make_shared<const Services>(given);
    using P = JSONValue;
    // The names, descriptions and schemas are what the model reads; the bodies check required
    // values again or fill in a default, so a call that ignores its schema still gets an answer.
    return {
        tool("capture_screen",
             "Take a screenshot of the display under the user's cursor to see what they're "
             "looking at. Use when the user refers to something on screen and no screenshot was "
             "shared this turn. After this, point_at/highlight_area coordinates refer to this "
             "image.",
             P::schema({}, {}),
             [services](const JSONValue &, const ToolContext &context) {
                 return captureScreen(services, context);
             }),
        tool(
            "point_at",
            "Point at something on the user's screen: Ondrix flies to that spot and shows your "
            "label. x/y are pixel coordinates in the most recent screenshot (origin top-left). "
            "Use for 'where is\u2026', 'which button\u2026', 'show me\u2026'.",
            P::schema({{"x", P::prop("number", "X in screenshot pixels.")},
                       {"y", P::prop("number", "Y in screenshot pixels.")},
                       {"label", P::prop("string",
                                         "Short label shown next to the pointer (max ~8 words).")}},
                      {"x", "y", "label"}),
            [services](const JSONValue &input, const ToolContext &context) {
                return pointAt(services, input, context);
            }),
        tool("highlight_area",
             "Draw a highlight box around an area of the user's screen with a label. Coordinates "
             "are screenshot pixels (origin top-left) of the most recent screenshot.",
             P::schema({{"x", P::prop("number", "Left edge in screenshot pixels.")},
                        {"y", P::prop("number", "Top edge in screenshot pixels.")},
                        {"width", P::prop("number", "Width in pixels.")},
                        {"height", P::prop("number", "Height in pixels.")},
                        {"label", P::prop("string", "Short label.")}},
                       {"x", "y", "width", "height"}),
             [services](const JSONValue &input, const ToolContext &context) {
                 return highlightArea(services, input, context);
             }),
        tool("open_url",
             "Open a URL in the user's default browser (or a mailto:/app link). Use for booking "
             "pages, documents, search results the user wants to see.",
             P::schema({{"url", P::prop("string", "Absolute URL.")}}, {"url"}),
             [](const JSONValue &input, const ToolContext &context) {
                 return openURL(input, context);
             }),
        tool("read_clipboard", "Read the text currently on the user's clipboard.",
             P::schema({}, {}),
             [](const JSONValue &, const ToolContext &context) { return readClipboard(context); }),
        tool("write_clipboard", "Copy text to the user's clipboard so they can paste it.",
             P::schema({{"text", P::prop("string", "Text to copy.")}}, {"text"}),
             [](const JSONValue &input, const ToolContext &context) {
                 return writeClipboard(input, context);
             }),
        tool("show_notification",
             "Show a desktop notification to the user (e.g. a reminder or a finished result "
             "summary).",
             P::schema({{"title", P::prop("string", "Title.")},
                        {"body", P::prop("string", "Body text.")}},
                       {"title"}),
             [services](const JSONValue &input, const ToolContext &context) {
                 return showNotification(services, input, context);
             }),
    };
}

// Names the application the user works in, looking past Ondrix: when one of its own windows is in
// front, the last external application is given instead.
std::optional<std::string> AppTools::workingApplication(const FrontmostTracker &tracker)
{
    const std::optional<ActiveApplication> &frontmost = tracker.frontmost();
    if (!frontmost)
        return std::nullopt;
    if (tracker.isOurs(*frontmost))
        return tracker.lastExternalApp();
    // An application without a name counts as none; there is no fall back to the last external
    // one.
    if (frontmost->name.empty())
        return std::nullopt;
    return frontmost->name;
}

// Only the application's name is fetched from the GUI thread; the date, time zone and locale are
// read on the calling thread.
std::string AppTools::contextPreamble(std::stop_token stop)
{
    // Two levels of optional: the outer one is empty when the GUI thread gave no answer, the inner
    // one when no application is known. value_or below folds both into "no name", so the preamble
    // is built either way.
    const std::optional<std::optional<std::string>> name =
        runOnGuiThread([] { return workingApplication(*FrontmostTracker::shared()); }, stop);
    return SystemPrompts::contextPreamble(Date::now(), Calendar::current().timeZoneID(),
                                          currentLocaleIdentifier(), name.value_or(std::nullopt),
                                          {});
}

std::string AppTools::contextPreamble(QPointer<FrontmostTracker> tracker, std::stop_token stop)
{
    // The tracker is tested and used within one step of the GUI thread; if it is gone, the
    // preamble simply names no application.
    const std::optional<std::optional<std::string>> name = runOnGuiThread(
        [tracker] { return tracker ? workingApplication(*tracker) : std::optional<std::string>(); },
        stop);
    return SystemPrompts::contextPreamble(Date::now(), Calendar::current().timeZoneID(),
                                          currentLocaleIdentifier(), name.value_or(std::nullopt),
                                          {});
}

} // namespace ondrix
