#pragma once
// The applications installed for the user, as their desktop entries describe them: the
// "applications" folders of the XDG data folders, where an entry of a folder earlier in the
// search order hides every entry with the same desktop file id further on. Only entries of type
// Application count; one marked Hidden counts as removed (and still hides the ones behind it).
//
// A plain value, immutable after loading: share copies freely between threads. Loading reads the
// file system.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ondrix {

struct DesktopEntry
{
    // The desktop file id: the path below its applications folder with "/" turned into "-",
    // e.g. "org.example.Viewer.desktop".
    std::string id;
    std::filesystem::path path;
    std::string name;           // Name= of the [Desktop Entry] group, unlocalized
    std::string startupWMClass; // StartupWMClass=, or empty
    std::string exec;           // Exec= with its string escapes resolved, or empty
    bool terminal = false;      // Terminal=true: launchers run the command in a terminal

    // The id without its ".desktop" ending.
    std::string shortID() const;

    // The words of Exec=, split as launchers split them: blanks separate words; single quotes,
    // double quotes and backslashes quote as in the shell. Field codes (%f, %U, ...) stay words
    // of their own. Empty when there is no Exec=.
    std::vector<std::string> commandLine() const;

    friend bool operator==(const DesktopEntry &, const DesktopEntry &) = default;
};

// Whether `word` of a command line is a field code that stands for what is opened: one file (%f),
// files (%F), one URL (%u), URLs (%U).
bool isTargetFieldCode(std::string_view word);

class DesktopEntries final
{
public:
    // Reads the entries of `applicationFolders`, earlier folders first.
    explicit DesktopEntries(const std::vector<std::filesystem::path> &applicationFolders);

    // The entries of this session: $XDG_DATA_HOME (else ~/.local/share) followed by
    // $XDG_DATA_DIRS (else /usr/local/share:/usr/share), each with "applications" appended.
    static DesktopEntries load();
    static std::vector<std::filesystem::path> applicationFolders();

    // In search order; within one folder ordered by id.
    const std::vector<DesktopEntry> &all() const { return m_entries; }

    // The entry whose desktop file id is exactly `id` (with its ".desktop").
    std::optional<DesktopEntry> withID(std::string_view id) const;

    // The first entry whose id without ".desktop" equals `name` ignoring case, else the first
    // whose Name= does.
    std::optional<DesktopEntry> named(std::string_view name) const;

    // The entry of a window of class `windowClass` (the class part of WM_CLASS): the first whose
    // StartupWMClass equals it ignoring case, else the first whose id without ".desktop" does.
    std::optional<DesktopEntry> forWindowClass(std::string_view windowClass) const;

private:
    std::vector<DesktopEntry> m_entries;
};

} // namespace ondrix
