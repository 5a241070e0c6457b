#include "OndrixSystem/Apps/OpenCommand.h"

#include "OndrixCore/Foundation/Sleep.h"
#include "OndrixCore/Foundation/Text.h"
#include "OndrixCore/Foundation/URL.h"
#include "OndrixSystem/Apps/CodeRunners.h"
#include "OndrixSystem/Process/ChildProcess.h"
#include "OndrixSystem/Process/ProcessRunner.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <optional>
#include <poll.h>
#include <sys/stat.h>

namespace ondrix::OpenCommand {

namespace {

constexpr const char *kControlCharacterRefusal =
    "The target holds a control character; Ondrix does not open it.";

// "scheme:..." with a scheme as URLs spell it.
bool isURL(const std::string &target)
{
    const size_t colon = target.find(':');
    if (colon == std::string::npos || colon == 0 || !std::isalpha(uint8_t(target[0])))
        return false;
    for (size_t i = 1; i < colon; ++i) {
        const char c = target[i];
        if (!std::isalnum(uint8_t(c)) && c != '+' && c != '-' && c != '.')
            return false;
    }
    return true;
}

bool endsWithIgnoringCase(const std::string &text, std::string_view suffix)
{
    if (text.size() < suffix.size())
        return false;
    const size_t start = text.size() - suffix.size();
    for (size_t i = 0; i < suffix.size(); ++i) {
        if (std::tolower(uint8_t(text[start + i])) != suffix[i])
            return false;
    }
    return true;
}

// Whether `text` holds a control character (C0, DEL, or C1 in UTF-8). Launchers and the
// programs they hand a target to treat these in ways of their own: xdg-open drops a NUL that
// ends the path checked here, so what is checked would not be what is opened.
bool holdsControlCharacter(std::string_view text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = uint8_t(text[i]);
        if (byte < 0x20 || byte == 0x7f)
            return true;
        if (byte == 0xc2 && i + 1 < text.size() && uint8_t(text[i + 1]) >= 0x80 &&
            uint8_t(text[i + 1]) <= 0x9f)
            return true;
    }
    return false;
}

// The local path a "file:" URL names ("file:/p", "file:///p", "file://localhost/p"), decoded;
// nullopt for a file on another host (GIO would open the local path and ignore the host) or a
// malformed link.
std::optional<std::string> pathOfFileURL(const std::string &url)
{
    std::string rest = url.substr(5);
    if (rest.starts_with("//")) {
        const size_t slash = rest.find('/', 2);
        const std::string host = rest.substr(2, slash == std::string::npos ? slash : slash - 2);
        if (!host.empty() && !equalsIgnoringCase(host, "localhost"))
            return std::nullopt;
        rest = slash == std::string::npos ? "" : rest.substr(slash);
    }
    rest = rest.substr(0, rest.find_first_of("?#"));
    if (rest.empty() || rest.front() != '/')
        return std::nullopt;
    return percentDecode(rest);
}

// The refusal for a local file that cannot or must not be opened.
std::optional<Refusal> checkLocalFile(const std::string &path)
{
    struct stat status
    {
    };
    if (::stat(path.c_str(), &status) != 0)
        return Refusal{"The file " + path + " does not exist."};
    // Any handler could run these; the tool that asks for them needs no approval.
    if (S_ISREG(status.st_mode) && ((status.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0 ||
                                    endsWithIgnoringCase(path, ".desktop")))
        return Refusal{path + " is a program; Ondrix does not open programs."};
    return std::nullopt;
}

// A local path made absolute (so it can never be read as an option) and checked; or the
// refusal.
std::variant<std::string, Refusal> localTarget(const std::string &target)
{
    if (holdsControlCharacter(target))
        return Refusal{kControlCharacterRefusal};
    std::error_code error;
    std::filesystem::path path = std::filesystem::absolute(target, error);
    if (error)
        path = target;
    const std::string shown = path.lexically_normal().string();
    if (auto refusal = checkLocalFile(shown))
        return *refusal;
    return shown;
}

// The target as a launcher gets it: a URL unchanged, except that a "file:" URL becomes the
// path it names, so that the file checked is the file opened; or the refusal.
std::variant<std::string, Refusal> launcherTarget(const std::string &target)
{
    if (holdsControlCharacter(target))
        return Refusal{kControlCharacterRefusal};
    if (!isURL(target))
        return localTarget(target);

    const std::string scheme = lowerASCII(target.substr(0, target.find(':')));
    // Our own links switch features on; nothing the model opens without a card may do that.
    if (scheme == "ondrix")
        return Refusal{target + " is a link to Ondrix itself; Ondrix does not open its own links."};
    // These carry a script or a whole page of their own for the handler to run.
    if (scheme == "javascript" || scheme == "vbscript" || scheme == "data")
        return Refusal{target + " is a " + scheme + ": link; Ondrix does not open " + scheme +
                       ": links."};
    if (scheme == "file") {
        const auto path = pathOfFileURL(target);
        if (!path)
            return Refusal{
                target + " does not name a file on this computer; Ondrix opens only local files."};
        return localTarget(*path);
    }
    return target;
}

// Why the app of `entry`, called `app`, must not be given a target; nullopt when it may be.
std::optional<Refusal> checkAppForTarget(const DesktopEntry &entry, const std::string &app)
{
    const std::string refusal = "; Ondrix does not open files or links in it.";
    const std::vector<std::string> commandLine = entry.commandLine();
    const auto check = CodeRunners::checkProgram(commandLine);
    switch (check.verdict) {
    case CodeRunners::Verdict::runsCode:
        return Refusal{app + " runs what it opens as a program" + refusal};
    case CodeRunners::Verdict::unchecked:
        if (check.program.empty())
            return Refusal{app + " names no program to check" + refusal};
        return Refusal{app + " starts " + check.program + ", which Ondrix cannot find or read" +
                       refusal};
    case CodeRunners::Verdict::showsTarget:
        break;
    }
    // A second program, a script or an option's value on the command line can make even a
    // program that shows files run the target.
    if (const auto word = CodeRunners::otherWord(commandLine))
        return Refusal{app + " starts " + commandLine.front() + " with " + *word +
                       " besides options and the target, which may make it run what it opens" +
                       refusal};
    // The terminal runs the command line, which then holds the target.
    if (entry.terminal)
        return Refusal{app + " runs in a terminal" + refusal};
    return std::nullopt;
}

// The first line xdg-mime prints for `arguments`, up to any ";" (a type's parameters, a second
// app), trimmed; empty when it cannot be run or fails.
std::string queryXdgMime(const std::string &xdgMime, const std::vector<std::string> &arguments)
{
    SpawnRequest request;
    request.path = xdgMime;
    request.arguments = arguments;
    request.discardErrors = true;
    try {
        const ChildRun run = runChild(request, kQueryTimeout, std::nullopt);
        if (run.status != 0)
            return {};
        return trimmingWhitespace(run.bytes.substr(0, run.bytes.find_first_of("\n;")));
    } catch (const LaunchError &) {
        return {};
    }
}

// The launch of `target` (as launcherTarget() made it) in its default app: the app the
// desktop's settings name for its scheme or file type, when that app may be given it; or why
// not.
Plan planDefaultApp(const std::string &target, const DesktopEntries &entries,
                    const std::string &xdgMime)
{
    const std::string nameAnApp = "; name an app to open " + target + " in.";
    std::string type;
    if (isURL(target))
        type = "x-scheme-handler/" + lowerASCII(target.substr(0, target.find(':')));
    else
        type = queryXdgMime(xdgMime, {"query", "filetype", target});
    if (type.empty())
        return Refusal{"Ondrix cannot tell the type of " + target +
                       ", so it cannot check the app that would open it" + nameAnApp};
    const std::string id = queryXdgMime(xdgMime, {"query", "default", type});
    if (id.empty())
        return Refusal{"There is no default app for " + type + nameAnApp};
    const auto entry = entries.withID(id);
    if (!entry)
        return Refusal{"The default app for " + type + ", " + id + ", is not installed" +
                       nameAnApp};
    if (auto refusal = checkAppForTarget(*entry, "The default app for " + type + ", " +
                                                     entry->name + " (" + id + "),"))
        return *refusal;
    return Launch{{kGio, "launch", "--", entry->path.string(), target}};
}

// Waits for a launcher up to the grace period. True when it is still running then (it runs the
// app in its foreground) or ended successfully.
bool launcherSucceeded(ChildProcess &launcher)
{
    const auto deadline = deadlineAfter(kLauncherGrace);
    while (!launcher.tryReap()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return true;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
        // Without an exit descriptor, look again on a short tick.
        pollfd exited{launcher.exitFd(), POLLIN, 0};
        ::poll(&exited, 1,
               launcher.exitFd() >= 0 ? static_cast<int>(left)
                                      : static_cast<int>(std::min<long long>(left, 20)));
    }
    return launcher.terminationStatus() == 0;
}

} // namespace

Plan plan(const std::vector<std::string> &arguments, const DesktopEntries &entries,
          RunningApplications &running, const std::string &xdgMime)
{
    size_t next = 0;
    std::optional<DesktopEntry> entry;
    if (!arguments.empty() && (arguments[0] == "-a" || arguments[0] == "-b")) {
        if (arguments.size() < 2)
            return Refusal{kUsage};
        const std::string &app = arguments[1];
        if (arguments[0] == "-a") {
            entry = entries.named(app);
            if (!entry)
                return Refusal{"No application named " + app + "."};
        } else {
            entry = entries.withID(app + ".desktop");
            if (!entry)
                return Refusal{"No application with the id " + app + "."};
        }
        next = 2;
    }
    if (arguments.size() > next + 1 || (!entry && arguments.size() == next))
        return Refusal{kUsage};

    if (arguments.size() == next + 1) {
        if (entry) {
            if (auto refusal = checkAppForTarget(*entry, arguments[1]))
                return *refusal;
        }
        auto target = launcherTarget(arguments[next]);
        if (const auto *refusal = std::get_if<Refusal>(&target))
            return *refusal;
        const std::string &argument = std::get<std::string>(target);
        if (entry)
            return Launch{{kGio, "launch", "--", entry->path.string(), argument}};
        return planDefaultApp(argument, entries, xdgMime);
    }

    for (const auto &application : running.regularApplications()) {
        if (application.desktopEntryID == entry->id)
            return Activation{application};
    }
    return Launch{{kGio, "launch", "--", entry->path.string()}};
}

int perform(const Plan &plan, RunningApplications &running, std::ostream &errors)
{
    if (const auto *refusal = std::get_if<Refusal>(&plan)) {
        errors << refusal->message << '\n';
        return 1;
    }
    if (const auto *activation = std::get_if<Activation>(&plan))
        return running.activate(activation->application) ? 0 : 1;

    const auto &command = std::get<Launch>(plan).command;
    SpawnRequest request;
    request.path = command.front();
    request.arguments.assign(command.begin() + 1, command.end());
    // A new session with no standard input or output: nothing of the app reaches the caller's
    // pipes, and the caller's end does not end the app.
    request.discardOutput = true;
    request.discardErrors = true;
    try {
        ChildProcess launcher = ChildProcess::spawn(request);
        // A launcher that outlives the wait is left running; it is reaped in the background.
        return launcherSucceeded(launcher) ? 0 : 1;
    } catch (const LaunchError &error) {
        errors << "Couldn't run " << request.path << ": " << error.description() << '\n';
        return 1;
    }
}

} // namespace ondrix::OpenCommand
