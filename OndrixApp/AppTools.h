#pragma once
// The agent's seven tools that only the running application can offer, because they need its
// screen capture, its companion pointer, the user's clipboard or the notification server: look
// at the screen, point at something, highlight an area, open a link, read and write the
// clipboard, show a notification. All are read-only, so they run without asking. Also the
// context block every agent turn starts with (date, time zone, locale and the application the
// user works in).
//
// make() runs on the GUI thread. The tools' bodies run on the session's worker and do their
// desktop work on the GUI thread, waiting for it; a stopped run (context.stop) stops the wait.
// They never throw: every failure is an error-flagged text for the model.

#include "OndrixCore/Agent/AgentTool.h"

#include <QPointer>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace ondrix {

class FrontmostTracker;
class Notifier;
class PointerController;
class ScreenCapture;

class AppTools final
{
public:
    AppTools() = delete;

    // What the tools work with. Objects of the GUI thread, none owned; a tool whose object has
    // gone does nothing visible.
    struct Services
    {
        QPointer<PointerController> pointer;
        QPointer<ScreenCapture> capture;
        QPointer<Notifier> notifier;
    };

    // The readers of the clipboard get at most this many characters.
    static constexpr size_t kMaxClipboardCharacters = 20000;
    // How long the companion points at a spot and frames an area, in seconds.
    static constexpr double kPointSeconds = 7;
    static constexpr double kHighlightSeconds = 8;

    // The seven tools in their fixed order, over the application's shared capture and notifier.
    static std::vector<std::shared_ptr<AgentTool>> make(PointerController *pointer);
    static std::vector<std::shared_ptr<AgentTool>> make(const Services &services);

    // The context block of one turn, naming the application the user works in (see
    // workingApplication()) by the shared tracker, or by `tracker`. Any thread; from a worker it
    // waits for the GUI thread unless `stop` is requested, and then names no application.
    static std::string contextPreamble(std::stop_token stop);
    static std::string contextPreamble(QPointer<FrontmostTracker> tracker, std::stop_token stop);

    // The application the user works in: the one in front, or while one of ours is in front the
    // last other one. None when no window is in front. GUI thread.
    static std::optional<std::string> workingApplication(const FrontmostTracker &tracker);
};

} // namespace ondrix
