#pragma once
// Decides which files the text editor may view and change: a path from the model becomes an
// absolute, symlink-free path inside the coding workspace or one of the extra editable folders,
// away from credential folders and from the application's own data folder. A plain value,
// immutable after construction: share copies freely between threads.

#include "OndrixCore/Storage/AppPaths.h"

#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace ondrix {

struct FileAccessPolicy
{
    // The coding workspace, absolute, standardized and with symbolic links resolved.
    std::filesystem::path workspace;
    // Further editable folders, resolved the same way, in the given order.
    std::vector<std::filesystem::path> extraRoots;
    // The application's data folder, resolved the same way. It holds the secrets file and the
    // backups, so nothing inside it is ever accessible, even below an editable folder.
    std::filesystem::path dataFolder;

    // Resolves each folder's symbolic links; the folders need not exist. A relative folder is
    // taken relative to the current directory. `dataFolder` defaults to the data folder that
    // AppPaths finds from the environment. Reads the file system; changes nothing.
    FileAccessPolicy(const std::filesystem::path &workspace,
                     const std::vector<std::filesystem::path> &extraRoots,
                     const std::filesystem::path &dataFolder = AppPaths().root);

    // The workspace followed by the extra roots.
    std::vector<std::filesystem::path> roots() const;

    // Turns the path text of a tool call into the path to use. Throws EditorError with the
    // refusal message when the path is blank, outside every root, or reaches a credential folder
    // or the data folder; throws FileSystemError when symbolic links loop. Creates nothing.
    std::filesystem::path resolve(std::string_view pathText) const;

    // Path components that are never accessible.
    static const std::set<std::string> &blockedComponents();

    // Expands a leading "~" (the home folder: HOME, else the password database) or "~name" (that
    // user's home folder from the password database). Any other text, an unknown user included,
    // is returned unchanged. Runs no shell and substitutes nothing else.
    static std::string expandingTilde(std::string_view path);

    // A folder of the settings (the coding workspace, a folder Ondrix may edit) as a path: a
    // leading "~" expanded as expandingTilde does, and a path that is still relative taken from
    // the home folder, never from the program's working folder. An empty text stays empty.
    static std::string settingFolder(std::string_view path);
};

} // namespace ondrix
