#pragma once
// Makes the desktop send `ondrix://` links to this program: a desktop entry of ours
// (ondrix.desktop in the user's applications folder) that runs this executable with the link,
// written when it is missing or runs another program, and, when the scheme has no handler yet,
// ours made its default handler through xdg-mime. Done at each start, so a moved program keeps
// its links.
//
// Blocking (files and a child program): call it on a worker, never on the GUI thread. Calls are
// independent; two at once may both write the same entry.

#include <filesystem>
#include <optional>
#include <string>

namespace ondrix {

class URLSchemeRegistration final
{
public:
    URLSchemeRegistration() = delete;

    struct Options
    {
        // The program the entry runs.
        std::filesystem::path executable;
        // The user's data folder; the entry goes to its "applications" folder.
        std::filesystem::path dataHome;
        // The desktop's MIME tool.
        std::string xdgMime = "/usr/bin/xdg-mime";
    };

    // The desktop file id, and the MIME type of our links.
    static constexpr const char *kDesktopFileID = "ondrix.desktop";
    static constexpr const char *kMimeType = "x-scheme-handler/ondrix";

    // $XDG_DATA_HOME when it is an absolute path, else ~/.local/share. Reads the environment.
    static std::filesystem::path defaultDataHome();

    // The entry's text for `executable`; nullopt for a path the entry cannot hold (a line break).
    static std::optional<std::string> desktopEntry(const std::filesystem::path &executable);

    // Writes the entry when needed, then sets the handler when the scheme has none. Returns
    // nothing when all went well, else what failed, for the console.
    static std::optional<std::string> registerScheme(const Options &options);
};

} // namespace ondrix
