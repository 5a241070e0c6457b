#pragma once
// What a link of the program's scheme does (OndrixURL): "ask" opens the ask panel, with the text
// typed into its box or, when the environment allows it, sent at once; "task" starts a background
// task once the user has confirmed it (or at once when allowed); "dictate" starts or stops
// dictation into the front app; "home" opens the home window; no host or any other host opens
// the empty ask panel. Because any other program can send such a link, nothing runs the agent
// without the user's word unless ONDRIX_ALLOW_URL_AUTORUN is exactly "1". Nor does a link take
// the keyboard from the application the user types in: what it opens waits for a click. The
// text of an ask or task link that holds control characters (anything but tab and line breaks)
// is refused with a notice: what it would hide or cut off is not for the user to miss.
//
// The decisions are pure; what they lead to goes to a Target, which the application implements
// over its model. GUI thread only (the target's calls are).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ondrix {

class URLHandler final
{
public:
    URLHandler() = delete;

    // Characters of a text typed into the ask panel's box.
    static constexpr size_t kInputCharacters = 4000;
    // Characters of a text that make a task's title.
    static constexpr size_t kTitleCharacters = 50;
    // What the user is told when a link is refused for its text.
    static constexpr const char *kRefusedNotice =
        "Ondrix ignored a link from another app because its text holds control characters.";

    // What links act on.
    class Target
    {
    public:
        virtual ~Target() = default;
        // Opens the ask panel, with a screenshot of the screen when `withScreen`, without taking
        // the keyboard from the application in front.
        virtual void showAsk(bool withScreen) = 0;
        // Sends `text` to the companion as the user's question.
        virtual void send(const std::string &text) = 0;
        // Puts `text` into the ask panel's box for the user to read and send.
        virtual void setInput(const std::string &text) = 0;
        // Asks the user whether to start a task: the alert with `informativeText` (see
        // confirmationText()), which a stray Return cancels; true only for "Start".
        virtual bool confirmTask(const std::string &informativeText) = 0;
        // Starts a background task by the user with this title and prompt, after the handler
        // has returned.
        virtual void startTask(const std::string &title, const std::string &prompt) = 0;
        // Starts or stops dictation into the front app.
        virtual void toggleDictation() = 0;
        // Opens the home window in front, without taking the keyboard from the application in
        // front.
        virtual void showHome() = 0;
        // Tells the user `notice`, one line, without waiting for an answer.
        virtual void notify(const std::string &notice) = 0;
    };

    // Handles the first of `urls` and ignores the others. Nothing happens without a target (the
    // application model does not exist yet: the links are not kept), for no links, or for a link
    // not of our scheme. `autorun`: ask and task links run without the user's confirmation.
    static void handle(const std::vector<std::string> &urls, Target *target, bool autorun);

    // Whether the environment allows links to run the agent: ONDRIX_ALLOW_URL_AUTORUN is exactly
    // "1". Reads the process environment.
    static bool autorunAllowed();

    // The informative text of the task confirmation: "Another app asked Ondrix to run:", two
    // line breaks and the whole of `text`, which is what the task is given.
    static std::string confirmationText(const std::string &text);

    // Whether a link's text may be used: no C0 control but tab, line feed and a carriage return
    // that ends a line (forms send line breaks as CR LF), no DEL and no C1 control. `text` is
    // UTF-8.
    static bool isAcceptableText(std::string_view text);
};

} // namespace ondrix
