#include "OndrixSystem/Discord/DiscordConversationController.h"

#include "OndrixCore/Foundation/Regex.h"
#include "OndrixCore/Foundation/Text.h"
#include "OndrixSystem/Computer/ScreenshotEncoding.h"
#include "OndrixSystem/Discord/DiscordTranscript.h"
#include "OndrixSystem/Process/ProcessRunner.h"
#include "OndrixSystem/Scripts/AppleScriptLiteral.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <cmath>

namespace ondrix {

namespace {

// What stands for the app when the accessibility system lists no application of its process:
// every read fails, as reads of an app that does not answer do.
class UnreachableElement final : public AccessibleElement
{
public:
    AccessibleValue attribute(const std::string &) override { return {}; }
    int setAttribute(const std::string &, const AccessibleValue &) override
    {
        return AXError::cannotComplete;
    }
    int performAction(const std::string &) override { return AXError::cannotComplete; }
    bool isSameElement(const AccessibleElement &other) const override { return &other == this; }
};

std::vector<AccessibleElementPtr> elementList(const AccessibleValue &value)
{
    if (const auto *list = std::get_if<std::vector<AccessibleElementPtr>>(&value))
        return *list;
    return {};
}

// What the app shows around messages; a message text that holds one of these is interface.
constexpr std::array<const char *, 12> kNoise = {
    "message @",  "context compacted", "show less", "show details", "member since",
    "watching @", "ondrix:",           "| mind",    "≤ mind",       "gif",
    "image",      "add to favorites"};

// The texts of a message row that are not the message.
constexpr std::array<const char *, 4> kSkipWords = {"reply", "forward", "more", "add reaction"};

const Regex &timeAtEnd()
{
    static const Regex regex(" , (\\d{1,2}:\\d{2})$");
    return regex;
}

const Regex &bareTime()
{
    static const Regex regex("^\\d{1,2}:\\d{2}$");
    return regex;
}

const Regex &dayHeading()
{
    static const Regex regex("^(Monday|Tuesday|Wednesday|Thursday|Friday|Saturday|Sunday),",
                             Regex::caseInsensitive);
    return regex;
}

// Pieces of `text` between `separator`s, empty pieces dropped; after `maxSplits` pieces the rest
// of the text is the last piece, as it is.
std::vector<std::string_view> splitOmittingEmpty(std::string_view text, char separator,
                                                 size_t maxSplits)
{
    std::vector<std::string_view> pieces;
    size_t start = 0;
    for (size_t end = 0; end < text.size(); ++end) {
        if (text[end] != separator)
            continue;
        const bool appended = end > start;
        if (appended)
            pieces.push_back(text.substr(start, end - start));
        start = end + 1;
        if (appended && pieces.size() == maxSplits)
            break;
    }
    if (start < text.size())
        pieces.push_back(text.substr(start));
    return pieces;
}

// A whole decimal integer with an optional sign; nullopt for anything else.
std::optional<int64_t> decimalInteger(std::string_view text)
{
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    uint64_t magnitude = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    if (negative) {
        if (magnitude > uint64_t(INT64_MAX) + 1)
            return std::nullopt;
        return magnitude == uint64_t(INT64_MAX) + 1 ? INT64_MIN : -static_cast<int64_t>(magnitude);
    }
    if (magnitude > uint64_t(INT64_MAX))
        return std::nullopt;
    return static_cast<int64_t>(magnitude);
}

// The time of day of a message in minutes, from the fingerprint's middle piece; -1 without one.
int64_t minuteOf(const DiscordMessage &message)
{
    const auto pieces = splitOmittingEmpty(message.fingerprint, '|', 2);
    if (pieces.size() < 2)
        return -1;
    std::vector<int64_t> numbers;
    for (const std::string_view piece : splitOmittingEmpty(pieces[1], ':', SIZE_MAX)) {
        if (const auto number = decimalInteger(piece))
            numbers.push_back(*number);
    }
    if (numbers.size() != 2)
        return -1;
    return numbers[0] * 60 + numbers[1];
}

bool hasASCIILetter(std::string_view text)
{
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); });
}

std::string joined(const std::vector<std::string> &values, std::string_view separator)
{
    std::string text;
    for (size_t i = 0; i < values.size(); ++i) {
        if (i > 0)
            text += separator;
        text += values[i];
    }
    return text;
}

// Sides of the picture the text is read from: twice the window's, truncated, at least 1.
int doubledSide(int side)
{
    return std::max(1, static_cast<int>(std::trunc(2.0 * side)));
}

} // namespace

DiscordConversationController::DiscordConversationController(Dependencies dependencies)
    : m_dependencies(std::move(dependencies))
{}

bool DiscordConversationController::canControl()
{
    return m_dependencies.accessibility->isTrusted();
}

void DiscordConversationController::requireControl()
{
    if (!canControl())
        throw DiscordConversationError::accessibilityNotGranted();
}

std::optional<int64_t> DiscordConversationController::discordProcess()
{
    for (const WindowInfo &window : m_dependencies.windows->windowsTopFirst()) {
        if (window.windowClass == kWindowClass && window.processID)
            return window.processID;
    }
    return std::nullopt;
}

// MARK: Reaching the app and reading its tree

AccessibleElementPtr DiscordConversationController::discordAXApplication()
{
    const std::optional<int64_t> process = discordProcess();
    if (!process)
        throw DiscordConversationError::discordNotRunning();
    AccessibleElementPtr application = m_dependencies.accessibility->applicationElement(*process);
    if (!application)
        application = std::make_shared<UnreachableElement>();
    enableEnhancedAccessibility(*application);
    return application;
}

void DiscordConversationController::enableEnhancedAccessibility(AccessibleElement &application)
{
    // Done on every call, so windows opened since are covered; single failures do not matter.
    static const std::string kEnhanced = "AXEnhancedUserInterface";
    application.setAttribute(kEnhanced, true);
    for (const AccessibleElementPtr &window : elementList(application.attribute("AXWindows"))) {
        if (!window)
            continue;
        window->setAttribute(kEnhanced, true);
        for (const AccessibleElementPtr &child : children(*window)) {
            const std::string role = stringAttribute(*child, "AXRole");
            if (role == "AXWebArea" || role == "AXGroup" || role == "AXHTMLContent")
                child->setAttribute(kEnhanced, true);
        }
    }
}

std::vector<AccessibleElementPtr>
DiscordConversationController::children(AccessibleElement &element)
{
    std::vector<AccessibleElementPtr> result;
    for (const char *attribute :
         {"AXChildren", "AXChildrenInNavigationOrder", "AXVisibleChildren", "AXContents"}) {
        for (AccessibleElementPtr &child : elementList(element.attribute(attribute))) {
            if (!child)
                continue;
            const bool known = std::any_of(result.begin(), result.end(), [&](const auto &kept) {
                return kept->isSameElement(*child);
            });
            if (!known)
                result.push_back(std::move(child));
        }
    }
    return result;
}

void DiscordConversationController::walk(const AccessibleElementPtr &element, int depth,
                                         int maxDepth, const Visitor &visit)
{
    if (depth > maxDepth)
        return;
    visit(element, depth);
    for (const AccessibleElementPtr &child : children(*element))
        walk(child, depth + 1, maxDepth, visit);
}

AccessibleElementPtr DiscordConversationController::firstElement(
    const AccessibleElementPtr &element, int depth, int maxDepth,
    const std::function<bool(AccessibleElement &)> &matching)
{
    // The walk's order; once found, the rest of the tree need not be read.
    if (depth > maxDepth)
        return nullptr;
    if (matching(*element))
        return element;
    for (const AccessibleElementPtr &child : children(*element)) {
        if (AccessibleElementPtr found = firstElement(child, depth + 1, maxDepth, matching))
            return found;
    }
    return nullptr;
}

std::string DiscordConversationController::stringAttribute(AccessibleElement &element,
                                                           const std::string &attribute)
{
    AccessibleValue value = element.attribute(attribute);
    if (auto *text = std::get_if<std::string>(&value))
        return std::move(*text);
    return {};
}

std::vector<std::string> DiscordConversationController::textValues(AccessibleElement &element)
{
    std::vector<std::string> values;
    for (const char *attribute : {"AXDescription", "AXTitle", "AXValue", "AXHelp"}) {
        const AccessibleValue value = element.attribute(attribute);
        const auto *text = std::get_if<std::string>(&value);
        if (!text)
            continue;
        std::string trimmed = trimmingWhitespaceAndNewlines(*text);
        if (!trimmed.empty() && std::find(values.begin(), values.end(), trimmed) == values.end())
            values.push_back(std::move(trimmed));
    }
    return values;
}

std::string DiscordConversationController::currentWindowTitle()
{
    const AccessibleElementPtr application = discordAXApplication();
    const AccessibleValue focused = application->attribute("AXFocusedWindow");
    if (const auto *window = std::get_if<AccessibleElementPtr>(&focused); window && *window)
        return stringAttribute(**window, "AXTitle");
    const std::vector<AccessibleElementPtr> windows =
        elementList(application->attribute("AXWindows"));
    if (!windows.empty() && windows.front())
        return stringAttribute(*windows.front(), "AXTitle");
    return {};
}

bool DiscordConversationController::conversationIsOpen(const std::string &name)
{
    const std::string needle = "@" + name;
    const AccessibleElementPtr application = discordAXApplication();
    const AccessibleValue windows = application->attribute("AXWindows");
    const auto *list = std::get_if<std::vector<AccessibleElementPtr>>(&windows);
    if (!list)
        return containsIgnoringCase(currentWindowTitle(), needle);
    return std::any_of(list->begin(), list->end(), [&](const AccessibleElementPtr &window) {
        return window && containsIgnoringCase(stringAttribute(*window, "AXTitle"), needle);
    });
}

// MARK: Opening and sending

bool DiscordConversationController::openDirectMessageLink(const std::string &name)
{
    AccessibleElementPtr application;
    try {
        application = discordAXApplication();
    } catch (const Error &) {
        return false;
    }
    const std::string label = name + " (direct message)";
    // A link whose press fails is passed over; the first press that succeeds ends the search.
    return firstElement(application, 0, kLinkDepth, [&](AccessibleElement &element) {
               return stringAttribute(element, "AXRole") == "AXLink" &&
                      containsIgnoringCase(stringAttribute(element, "AXDescription"), label) &&
                      element.performAction("AXPress") == AXError::success;
           }) != nullptr;
}

void DiscordConversationController::openDirectMessage(const std::string &name, std::stop_token stop)
{
    requireControl();
    if (!discordProcess())
        throw DiscordConversationError::discordNotRunning();
    const auto isOpen = [&] {
        try {
            return conversationIsOpen(name);
        } catch (const Error &) {
            return false;
        }
    };
    if (isOpen())
        return;

    if (openDirectMessageLink(name)) {
        for (int check = 0; check < 10; ++check) {
            if (isOpen())
                return;
            m_dependencies.sleep(0.3, stop);
        }
    }

    runScript(quickSwitcherScript(name), stop);
    for (int check = 0; check < 10; ++check) {
        if (isOpen())
            return;
        m_dependencies.sleep(0.5, stop);
    }
    throw DiscordConversationError::conversationNotOpen(name);
}

void DiscordConversationController::send(const std::string &text, const std::string &name,
                                         std::stop_token stop)
{
    requireControl();
    if (!conversationIsOpen(name))
        throw DiscordConversationError::conversationNotOpen(name);

    const AccessibleElementPtr application = discordAXApplication();
    const std::string label = "Message @" + name;
    const AccessibleElementPtr box =
        firstElement(application, 0, kTreeDepth, [&](AccessibleElement &element) {
            const std::string role = stringAttribute(element, "AXRole");
            return (role == "AXTextArea" || role == "AXTextField") &&
                   containsIgnoringCase(stringAttribute(element, "AXDescription"), label);
        });
    if (!box) {
        sendViaKeyboard(text, name, stop);
        return;
    }

    if (const int code = box->setAttribute("AXFocused", true); code != AXError::success)
        throw DiscordConversationError::accessibility(
            "Could not focus Discord's message box (AX error " + std::to_string(code) + ").");
    if (const int code = box->setAttribute("AXValue", text); code != AXError::success)
        throw DiscordConversationError::accessibility(
            "Could not fill Discord's message box (AX error " + std::to_string(code) + ").");
    m_dependencies.sleep(0.15, stop);
    pressReturn();
    m_dependencies.sleep(0.4, stop);
}

void DiscordConversationController::sendViaKeyboard(const std::string &text,
                                                    const std::string &name, std::stop_token stop)
{
    // Everything the clipboard holds is kept, not only its text: an image or files the user
    // copied must come back as well.
    ClipboardContents previous = m_dependencies.clipboard->contents();
    m_dependencies.clipboard->setContents(ClipboardContents::plainText(text));
    // Given back whatever the script does, even when the wait for it is cancelled.
    struct Restore
    {
        Clipboard &clipboard;
        ClipboardContents contents;
        ~Restore() { clipboard.setContentsLater(std::move(contents)); }
    } restore{*m_dependencies.clipboard, std::move(previous)};
    runScript(pasteScript(name), stop);
}

void DiscordConversationController::runScript(const std::string &script, std::stop_token stop)
{
    const ProcessResult result =
        runProcess(m_dependencies.scriptRunner, {"-"}, kScriptTimeout, script, stop);
    if (!result.status || *result.status != 0)
        throw DiscordConversationError::accessibility(trimmingWhitespaceAndNewlines(result.output));
}

void DiscordConversationController::pressReturn()
{
    for (const bool down : {true, false}) {
        m_dependencies.ownEvents->note(kReturnKeyCode, down);
        m_dependencies.input->post(InputEvent::key(down, kReturnKeyCode, 0));
    }
}

std::string DiscordConversationController::quickSwitcherScript(const std::string &name)
{
    return "tell application \"Discord\" to activate\n"
           "delay 0.5\n"
           "tell application \"System Events\"\n"
           "    keystroke \"k\" using {command down}\n"
           "    delay 0.5\n"
           "    keystroke \"" +
           appleScriptStringContents(name) +
           "\"\n"
           "    delay 1\n"
           "    key code 36\n"
           "end tell";
}

std::string DiscordConversationController::pasteScript(const std::string &name)
{
    return "tell application \"Discord\" to activate\n"
           "delay 0.3\n"
           "tell application \"System Events\"\n"
           "    keystroke \"k\" using {command down}\n"
           "    delay 0.5\n"
           "    keystroke \"" +
           appleScriptStringContents(name) +
           "\"\n"
           "    delay 1\n"
           "    key code 36\n"
           "    delay 1\n"
           "    keystroke \"v\" using {command down}\n"
           "    delay 0.2\n"
           "    key code 36\n"
           "end tell";
}

std::vector<std::string> DiscordConversationController::inspectText()
{
    requireControl();
    const AccessibleElementPtr application = discordAXApplication();
    std::vector<std::string> lines;
    walk(application, 0, kTreeDepth, [&](const AccessibleElementPtr &element, int) {
        const std::vector<std::string> values = textValues(*element);
        if (!values.empty())
            lines.push_back(joined(values, " | "));
    });
    return lines;
}

// MARK: Reading messages

std::optional<DiscordMessage>
DiscordConversationController::messageFromContainerDescription(const std::string &description,
                                                               const std::string &sender)
{
    const std::string prefix = sender + " , ";
    if (!lowercased(description).starts_with(lowercased(prefix)))
        return std::nullopt;
    const size_t prefixLength = graphemeCount(prefix);
    const size_t length = graphemeCount(description);
    const std::string rest =
        length > prefixLength ? graphemeSuffix(description, length - prefixLength) : std::string();

    const auto matches = timeAtEnd().findAll(rest);
    if (matches.empty())
        return std::nullopt;
    // Anchored at the end, so the one match ends the text.
    const std::string &match = matches.back()[0];
    const std::string text =
        trimmingWhitespaceAndNewlines(std::string_view(rest).substr(0, rest.size() - match.size()));
    const std::string &time = matches.back()[1];
    if (text.empty() || equalsIgnoringCase(text, "Image"))
        return std::nullopt;
    return DiscordMessage{sender, text, sender + "|" + time + "|" + text};
}

std::optional<std::string> DiscordConversationController::messageText(AccessibleElement &element,
                                                                      const std::string &sender)
{
    const std::vector<std::string> values = textValues(element);
    if (values.size() < 2)
        return std::nullopt;
    const std::string senderWord = lowercased(sender);
    std::optional<std::string> candidate;
    for (const std::string &value : values) {
        const std::string trimmed = trimmingWhitespaceAndNewlines(value);
        const std::string lower = lowercased(trimmed);
        const bool skipWord = lower == senderWord || std::find(kSkipWords.begin(), kSkipWords.end(),
                                                               lower) != kSkipWords.end();
        if (skipWord || bareTime().search(trimmed) || dayHeading().search(trimmed) ||
            graphemeCount(trimmed) < 2)
            continue;
        candidate = value;
    }
    if (!candidate || *candidate == values.front())
        return std::nullopt;
    return candidate;
}

std::optional<DiscordMessage>
DiscordConversationController::newestMessage(const std::vector<DiscordMessage> &messages)
{
    std::optional<DiscordMessage> newest;
    int64_t newestMinute = 0;
    for (const DiscordMessage &message : messages) {
        const int64_t minute = minuteOf(message);
        // Equal times: the later in the list wins.
        if (!newest || minute >= newestMinute) {
            newest = message;
            newestMinute = minute;
        }
    }
    return newest;
}

bool DiscordConversationController::isReadableMessage(const DiscordMessage &message) const
{
    const std::string text = trimmingWhitespaceAndNewlines(message.text);
    if (graphemeCount(text) < 2 || !hasASCIILetter(text))
        return false;
    const std::string lower = lowercased(text);
    const auto holds = [&](std::string_view entry) {
        return !entry.empty() && lower.find(entry) != std::string::npos;
    };
    if (std::any_of(kNoise.begin(), kNoise.end(), holds))
        return false;
    return std::none_of(m_dependencies.ignoredHandles.begin(), m_dependencies.ignoredHandles.end(),
                        [&](const std::string &handle) { return holds(lowercased(handle)); });
}

std::optional<DiscordMessage>
DiscordConversationController::latestIncoming(const std::string &sender)
{
    requireControl();
    const AccessibleElementPtr application = discordAXApplication();
    std::vector<DiscordMessage> described;
    std::vector<DiscordMessage> fromTexts;
    walk(application, 0, kTreeDepth, [&](const AccessibleElementPtr &element, int) {
        const std::string description =
            trimmingWhitespaceAndNewlines(stringAttribute(*element, "AXDescription"));
        if (auto message = messageFromContainerDescription(description, sender)) {
            described.push_back(std::move(*message));
            return;
        }
        const std::vector<std::string> values = textValues(*element);
        if (std::none_of(values.begin(), values.end(), [&](const std::string &value) {
                return equalsIgnoringCase(value, sender);
            }))
            return;
        if (auto text = messageText(*element, sender))
            fromTexts.push_back(DiscordMessage{sender, std::move(*text), joined(values, "\x1f")});
    });

    const auto readable = [this](std::vector<DiscordMessage> messages) {
        std::erase_if(messages, [this](const DiscordMessage &message) {
            return !isReadableMessage(message);
        });
        return messages;
    };
    if (auto newest = newestMessage(readable(std::move(described))))
        return newest;
    return newestMessage(readable(std::move(fromTexts)));
}

std::string DiscordConversationController::visibleTranscript(const std::string &name)
{
    const std::string needle = "@" + name;
    const std::vector<WindowInfo> windows = m_dependencies.windows->windowsTopFirst();
    const auto shown = std::find_if(windows.begin(), windows.end(), [&](const WindowInfo &window) {
        return window.windowClass == kWindowClass && window.title &&
               containsIgnoringCase(*window.title, needle);
    });
    if (shown == windows.end())
        throw DiscordConversationError::conversationNotOpen(name);

    const RGBImage picture = m_dependencies.windows->capture(shown->window);
    const int width = doubledSide(picture.width);
    const int height = doubledSide(picture.height);
    const RGBImage doubled = scaleAreaAverage(picture, width, height);
    return DiscordTranscript::text(m_dependencies.recognizer->recognizeLines(doubled), width,
                                   height);
}

} // namespace ondrix
