#include "OndrixApp/Services/URLSchemeRegistration.h"

#include "OndrixCore/Foundation/Error.h"
#include "OndrixCore/Foundation/Text.h"
#include "OndrixCore/Foundation/UserFolders.h"
#include "OndrixCore/Storage/AtomicFile.h"
#include "OndrixSystem/Process/ProcessRunner.h"

#include <cstdlib>
#include <exception>
#include <fstream>
#include <sstream>
#include <vector>

namespace ondrix {

namespace {

// How long xdg-mime may take, in seconds: it is a shell script that reads a few files.
constexpr double kMimeToolSeconds = 20;

// An argument of an Exec key: quoted when it holds a character the key reserves, with the
// characters that stay special inside quotes escaped; "%" doubled, as field codes start with it.
std::string execArgument(const std::string &argument)
{
    std::string escaped;
    bool quote = argument.empty();
    for (const char c : argument) {
        if (std::string_view(" \t\"'\\><~|&;$*?#()`").find(c) != std::string_view::npos)
            quote = true;
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            escaped += '\\';
        escaped += c;
        if (c == '%')
            escaped += '%';
    }
    return quote ? '"' + escaped + '"' : escaped;
}

// A value of the entry file: its own escape of the backslash comes on top of the key's rules.
std::string fileValue(const std::string &value)
{
    std::string escaped;
    for (const char c : value) {
        if (c == '\\')
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}

// The Exec line of the [Desktop Entry] group of an entry's text, as written; nullopt without one.
std::optional<std::string> execLine(const std::string &text)
{
    std::istringstream lines(text);
    std::string line;
    bool inMainGroup = false;
    while (std::getline(lines, line)) {
        if (line.starts_with('['))
            inMainGroup = line == "[Desktop Entry]";
        else if (inMainGroup && line.starts_with("Exec="))
            return line;
    }
    return std::nullopt;
}

std::string readWhole(const std::filesystem::path &path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// Runs the MIME tool; its standard output trimmed, or nullopt when it failed. Its warnings on
// standard error are no answer.
std::optional<std::string> runMimeTool(const std::string &program,
                                       std::vector<std::string> arguments)
{
    try {
        SpawnRequest request;
        request.path = program;
        request.arguments = std::move(arguments);
        request.discardErrors = true;
        const ChildRun run = runChild(request, kMimeToolSeconds, std::nullopt);
        if (run.timedOut || run.status != 0)
            return std::nullopt;
        return trimmingWhitespaceAndNewlines(run.bytes);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

} // namespace

std::filesystem::path URLSchemeRegistration::defaultDataHome()
{
    return baseFolder("XDG_DATA_HOME", ".local/share");
}

std::optional<std::string>
URLSchemeRegistration::desktopEntry(const std::filesystem::path &executable)
{
    const std::string path = executable.string();
    if (path.find_first_of("\n\r") != std::string::npos)
        return std::nullopt;
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Ondrix\n"
           "Exec=" +
           fileValue(execArgument(path)) +
           " %u\n"
           "MimeType=x-scheme-handler/ondrix;\n"
           "NoDisplay=true\n";
}

std::optional<std::string> URLSchemeRegistration::registerScheme(const Options &options)
{
    const std::optional<std::string> entry = desktopEntry(options.executable);
    if (!entry)
        return "Ondrix: cannot register the ondrix:// links: the program's path holds a line break";
    const std::filesystem::path path = options.dataHome / "applications" / kDesktopFileID;
    try {
        std::error_code missing;
        const bool exists = std::filesystem::exists(path, missing);
        if (!exists || execLine(readWhole(path)) != execLine(*entry))
            writeFileAtomically(path, *entry, 0644);
    } catch (const std::exception &error) {
        return std::string("Ondrix: cannot register the ondrix:// links: ") + error.what();
    }

    // Another handler the user chose stays theirs.
    const std::optional<std::string> handler =
        runMimeTool(options.xdgMime, {"query", "default", kMimeType});
    if (!handler)
        return "Ondrix: cannot ask xdg-mime for the handler of ondrix:// links";
    if (!handler->empty())
        return std::nullopt;
    if (!runMimeTool(options.xdgMime, {"default", kDesktopFileID, kMimeType}))
        return "Ondrix: xdg-mime cannot make Ondrix the handler of ondrix:// links";
    return std::nullopt;
}

} // namespace ondrix
