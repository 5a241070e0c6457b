#include "Platform/AutostartLoginItem.h"

#include "OndrixCore/Foundation/Error.h"
#include "OndrixCore/Foundation/UserFolders.h"
#include "OndrixCore/Storage/AtomicFile.h"

namespace ondrix {

namespace {

bool hasControlCharacter(const std::string &text)
{
    for (const char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return true;
    }
    return false;
}

// The executable as one quoted argument of Exec: inside the quotes ", `, $ and \ take a
// backslash; the value is then a string of the entry, where every backslash is written twice;
// and % is a field code unless doubled.
std::string execArgument(const std::string &path)
{
    std::string quoted = "\"";
    for (const char c : path) {
        switch (c) {
        case '"':
        case '`':
        case '$':
            quoted += "\\\\";
            quoted += c;
            break;
        case '\\':
            quoted += "\\\\\\\\";
            break;
        case '%':
            quoted += "%%";
            break;
        default:
            quoted += c;
        }
    }
    quoted += '"';
    return quoted;
}

} // namespace

AutostartLoginItem::AutostartLoginItem(std::string id, std::string name,
                                       std::filesystem::path executable,
                                       std::optional<std::filesystem::path> folder)
    : m_id(std::move(id)), m_name(std::move(name)), m_executable(std::move(executable)),
      m_folder(std::move(folder))
{}

std::filesystem::path AutostartLoginItem::sessionAutostartFolder()
{
    return baseFolder("XDG_CONFIG_HOME", ".config") / "autostart";
}

std::filesystem::path AutostartLoginItem::entryPath() const
{
    return (m_folder ? *m_folder : sessionAutostartFolder()) / (m_id + ".desktop");
}

void AutostartLoginItem::setEnabled(bool enabled)
{
    const std::filesystem::path path = entryPath();
    if (enabled)
        writeFileAtomically(path, entryText(m_name, m_executable), 0644);
    else
        removeItemIfExists(path);
}

std::string AutostartLoginItem::entryText(const std::string &name,
                                          const std::filesystem::path &executable)
{
    // A line break would end the key and start another one, a command of its own.
    if (hasControlCharacter(executable.string()))
        throw Error("The program's path cannot be written into an autostart entry: " +
                    executable.string());
    if (hasControlCharacter(name))
        throw Error("The program's name cannot be written into an autostart entry.");
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=" +
           name + "\nExec=" + execArgument(executable.string()) +
           "\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

} // namespace ondrix
