#pragma once
// Starting at login the way every freedesktop session does: an autostart entry "<id>.desktop"
// in $XDG_CONFIG_HOME/autostart (~/.config/autostart when that variable is unset or not an
// absolute path) that runs the program's executable. Enabling writes the entry, disabling removes
// it. Thread-safe: each call is one file operation; the folder is looked up at every call.

#include "Platform/LoginItem.h"

#include <filesystem>
#include <optional>
#include <string>

namespace ondrix {

class AutostartLoginItem final : public LoginItem
{
public:
    // The entry of the program `name` (what the session shows) started as `executable`, with the
    // desktop file id `id`, in `folder` (nullopt: the session's autostart folder).
    AutostartLoginItem(std::string id, std::string name, std::filesystem::path executable,
                       std::optional<std::filesystem::path> folder = std::nullopt);

    // The session's autostart folder, as the environment gives it now.
    static std::filesystem::path sessionAutostartFolder();

    // Where the entry is, or would be.
    std::filesystem::path entryPath() const;

    // Writes the entry whole (replacing any earlier one), or removes it; a missing entry is
    // already disabled. Throws ondrix::Error naming the path and the system's reason, or that
    // the executable's path cannot be written into an entry (it holds a control character).
    void setEnabled(bool enabled) override;

    // The text of the entry: Type, Name, Exec (the executable quoted and escaped as the
    // freedesktop entry rules ask, so any path starts exactly that file), Terminal and the
    // session's enabled flag. Throws ondrix::Error for a name or path with a control character.
    static std::string entryText(const std::string &name, const std::filesystem::path &executable);

private:
    const std::string m_id;
    const std::string m_name;
    const std::filesystem::path m_executable;
    const std::optional<std::filesystem::path> m_folder;
};

} // namespace ondrix
