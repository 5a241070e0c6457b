/*
 * Turns a JSON request into one run of a separate opener program, or into a list of running apps.
 * The trimmed app and target become that program's argument list, and its exit status decides
 * between a confirmation and an error reply. Finding the app and refusing a target are left to the
 * opener, whose own output becomes the error text. Listing starts no process and asks the shared
 * running-applications object instead.
 */
#include "OndrixSystem/Apps/OpenAppTool.h"

#include "OndrixCore/Foundation/Text.h"
#include "OndrixSystem/Editor/FileAccessPolicy.h"
#include "OndrixSystem/Process/ProcessRunner.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace ondrix {

namespace {

// The member as text with blanks and tabs trimmed; empty when absent or not text.
std::string trimmedMember(const JSONValue &input, std::string_view key)
{
    return trimmingSpacesAndTabs(input.string(key).value_or(""));
}

// A desktop entry id ("org.gnome.Nautilus"), as opposed to an app name or an app's path.
bool isBundleIdentifier(const std::string &app)
{
    // "org.gnome.Nautilus" passes; "Firefox" has no dot, "Visual Studio Code" has spaces, and
    // "/opt/Foo.app" is excluded by its ending, so these three are passed on as names.
    return app.find('.') != std::string::npos && app.find(' ') == std::string::npos &&
           !app.ends_with(".app");
}

} // namespace

OpenAppTool::OpenAppTool(std::shared_ptr<RunningApplications> running, std::string openProgram)
    : m_running(std::move(running)), m_openProgram(std::move(openProgram))
{}

std::string OpenAppTool::defaultOpenProgram()
{
    // An opener beside the running executable wins over the path fixed at build time. The
    // error_code overload keeps an unreadable link from throwing; it just leads to the fallback.
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        const auto beside = executable.parent_path() / "ondrix-open";
        if (::access(beside.c_str(), X_OK) == 0)
            return beside.string();
    }
    return ONDRIX_OPEN_PROGRAM;
}

std::string OpenAppTool::description() const
{
    return "Open (or bring to front) an app by name or desktop entry id, optionally with a file, "
           "folder or URL to open in it. Also lists running apps.";
}

JSONValue OpenAppTool::inputSchema() const
{
    return JSONValue::schema(
        {{"app", JSONValue::prop("string", "App name (\"Firefox\", \"Visual Studio Code\") or "
                                           "desktop entry id (\"org.gnome.Nautilus\"). Omit to "
                                           "open `target` with its default app.")},
         {"target", JSONValue::prop("string", "Optional file path, folder or URL to open.")},
         {"list_running", JSONValue::prop("boolean", "If true, just list running apps.")}},
        {});
}

ToolOutput OpenAppTool::run(const JSONValue &input, const ToolContext &context)
{
    // Listing takes precedence: app and target are ignored when this is true. An absent member
    // compares unequal to true and falls through.
    if (input.boolean("list_running") == true)
        return listRunning();

    const std::string app = trimmedMember(input, "app");
    const std::string target = trimmedMember(input, "target");
    // Checked after trimming, so members holding only blanks count as missing.
    if (app.empty() && target.empty())
        return ToolOutput::text("Give an app or a target.", true);

    std::vector<std::string> arguments;
    if (!app.empty())
        arguments.insert(arguments.end(), {isBundleIdentifier(app) ? "-b" : "-a", app});
    // Only the argument gets the expanded path; the replies below repeat the target as the caller
    // wrote it, such as "~/notes.txt".
    if (!target.empty())
        arguments.push_back(FileAccessPolicy::expandingTilde(target));

    // No shell: names and paths need no quoting.
    const ProcessResult result =
        runProcess(m_openProgram, arguments, kTimeout, std::nullopt, context.stop);
    if (result.status != 0) {
        if (!result.output.empty())
            return ToolOutput::text(result.output, true);
        return ToolOutput::text("Couldn't open " + app + " " + target + ".", true);
    }

    // With both given this yields "Probe Zeta → ~/notes.txt"; with one, just that value and no
    // arrow.
    std::string opened;
    for (const std::string *value : {&app, &target}) {
        if (value->empty())
            continue;
        if (!opened.empty())
            opened += " → ";
        opened += *value;
    }
    return ToolOutput::text("Opened " + opened + ".");
}

ToolOutput OpenAppTool::listRunning() const
{
    std::vector<std::string> names;
    // Without a running-applications object the reply is the bare heading, not an error.
    if (m_running) {
        for (auto &application : m_running->regularApplications()) {
            if (!application.name.empty())
                names.push_back(std::move(application.name));
        }
    }
    // Sorting makes the reply independent of the order the apps were reported in. It compares
    // bytes, so "Zeta" comes before "alpha".
    std::sort(names.begin(), names.end());
    std::string reply = "Running apps: ";
    for (size_t i = 0; i < names.size(); ++i)
        reply += (i == 0 ? "" : ", ") + names[i];
    return ToolOutput::text(reply);
}

} // namespace ondrix
