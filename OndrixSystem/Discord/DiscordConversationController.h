#pragma once
// Drives the Discord desktop app so that a caller can open a direct-message conversation with a
// user by name, send a message into it, list the texts the app shows, read the newest message
// from a user and read the text of the window that shows a conversation. It works through the
// app's accessibility tree, keyboard fallbacks written as AppleScript for the system's script
// runner, a synthesized Return key, the clipboard, and pictures of the app's window read by text
// recognition. No part of the application constructs it.
//
// On Linux the app is the process that owns a window of class "discord"; its tree comes from
// AT-SPI; the script runner does not exist, so the keyboard fallbacks fail with the runner's
// text as an `accessibility` error.
//
// Thread-safe: it keeps no state between calls (each operation starts from the running app and
// its current tree), so operations may run from several threads, though driving one app from two
// at once makes little sense. Every operation blocks (waits of up to several seconds, the script
// runner, the accessibility bus, text recognition): call it from a worker thread, never the GUI
// thread, which the clipboard needs.

#include "OndrixCore/Foundation/Sleep.h"
#include "OndrixSystem/Computer/SyntheticEventRecord.h"
#include "OndrixSystem/Discord/DiscordConversationError.h"
#include "OndrixSystem/Discord/DiscordMessage.h"
#include "Platform/AccessibleElement.h"
#include "Platform/Clipboard.h"
#include "Platform/InputSynthesizer.h"
#include "Platform/TextRecognizer.h"
#include "Platform/WindowCapturer.h"

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace ondrix {

class DiscordConversationController final
{
public:
    static constexpr const char *kBundleIdentifier = "com.hnc.Discord";
    // The class of the app's windows on Linux, which stands in for the bundle identifier.
    static constexpr const char *kWindowClass = "discord";
    static constexpr const char *kDefaultScriptRunner = "/usr/bin/osascript";
    // Seconds a keyboard-fallback script may run.
    static constexpr double kScriptTimeout = 10;
    // How deep the tree is searched for texts, rows and the message box, and for links.
    static constexpr int kTreeDepth = 18;
    static constexpr int kLinkDepth = 32;
    // The Return key (macOS virtual key code).
    static constexpr uint16_t kReturnKeyCode = 36;

    struct Dependencies
    {
        std::shared_ptr<Accessibility> accessibility;
        std::shared_ptr<WindowCapturer> windows;
        std::shared_ptr<TextRecognizer> recognizer;
        std::shared_ptr<InputSynthesizer> input;
        // The record of synthesized key events shared with the computer controller, so that the
        // global Escape monitor skips our Return too.
        std::shared_ptr<SyntheticEventRecord> ownEvents;
        std::shared_ptr<Clipboard> clipboard;
        // The script runner's path (tests pass a fake).
        std::string scriptRunner = kDefaultScriptRunner;
        // Serves every wait (tests pass one that lets time pass at once).
        SleepFunction sleep = realSleep();
        // Handles of users whose messages are left out when reading (matched in lower case
        // anywhere in a message's text). Empty by default.
        std::vector<std::string> ignoredHandles;
    };

    // Every pointer must be set.
    explicit DiscordConversationController(Dependencies dependencies);

    // Whether the app's accessibility tree can be reached (the AT-SPI registry answers).
    bool canControl();

    // Makes the direct-message conversation with `name` the open one: nothing when it is open
    // already; else presses the app's link to it and waits up to 3 s for it to open; else opens
    // it through the quick switcher (a script) and waits up to 5 s.
    // Throws DiscordConversationError (accessibilityNotGranted, discordNotRunning, accessibility
    // with the script runner's text, conversationNotOpen) and Cancelled.
    void openDirectMessage(const std::string &name, std::stop_token stop = {});

    // Sends `text` into the open conversation with `name`: fills the message box and presses
    // Return, or, without a message box, pastes it through the keyboard fallback (the clipboard
    // is given back as it was). Throws DiscordConversationError (accessibilityNotGranted,
    // conversationNotOpen before anything is typed, discordNotRunning, accessibility) and
    // Cancelled.
    void send(const std::string &text, const std::string &name, std::stop_token stop = {});

    // One line for every element of the app's tree (to depth 18) that has texts: its texts
    // joined by " | ", in walk order. Throws accessibilityNotGranted and discordNotRunning.
    std::vector<std::string> inspectText();

    // The newest message from `sender` the app's tree shows, or nullopt. Throws
    // accessibilityNotGranted and discordNotRunning.
    std::optional<DiscordMessage> latestIncoming(const std::string &sender);

    // The text of the first app window, topmost first, whose title holds "@" + name (ignoring
    // case): captured alone, read by text recognition, the conversation column in reading order,
    // one line per recognised line. Needs no accessibility. Throws conversationNotOpen when no
    // window shows the conversation, and the capture's and the recogniser's errors unchanged.
    std::string visibleTranscript(const std::string &name);

    // The parts below are the steps of the operations above, open for the tests and for readers
    // of the tree that build on them.

    // The element of the running app; throws discordNotRunning. Turns on the enhanced interface
    // first.
    AccessibleElementPtr discordAXApplication();
    static void enableEnhancedAccessibility(AccessibleElement &application);
    // The children under the four child attributes, each element once, in order.
    static std::vector<AccessibleElementPtr> children(AccessibleElement &element);
    using Visitor = std::function<void(const AccessibleElementPtr &element, int depth)>;
    // Depth first, the element before its children, down to `maxDepth`.
    static void walk(const AccessibleElementPtr &element, int depth, int maxDepth,
                     const Visitor &visit);
    static AccessibleElementPtr
    firstElement(const AccessibleElementPtr &element, int depth, int maxDepth,
                 const std::function<bool(AccessibleElement &)> &matching);
    // The attribute when it is a text, else "".
    static std::string stringAttribute(AccessibleElement &element, const std::string &attribute);
    // Description, title, value and help, trimmed, without empty ones and repeats.
    static std::vector<std::string> textValues(AccessibleElement &element);
    std::string currentWindowTitle();
    bool conversationIsOpen(const std::string &name);
    bool openDirectMessageLink(const std::string &name);
    void sendViaKeyboard(const std::string &text, const std::string &name, std::stop_token stop);

    // The quick switcher's scripts, with the name as an AppleScript string literal.
    static std::string quickSwitcherScript(const std::string &name);
    static std::string pasteScript(const std::string &name);

    // A message row's description "sender , text , 9:41" (the sender in any capitals).
    static std::optional<DiscordMessage>
    messageFromContainerDescription(const std::string &description, const std::string &sender);
    // The message text among a row's separate texts.
    static std::optional<std::string> messageText(AccessibleElement &element,
                                                  const std::string &sender);
    // The message with the latest time of day; the later in the list among equal times.
    static std::optional<DiscordMessage> newestMessage(const std::vector<DiscordMessage> &messages);
    // Whether a message's text reads as a message: two characters or more, a letter A to Z, and
    // none of the interface's texts or the ignored handles in it.
    bool isReadableMessage(const DiscordMessage &message) const;

private:
    void requireControl();
    // The process of the app, or nullopt when it is not running.
    std::optional<int64_t> discordProcess();
    // The script runner's result as an error when it failed.
    void runScript(const std::string &script, std::stop_token stop);
    void pressReturn();

    const Dependencies m_dependencies;
};

} // namespace ondrix
