#pragma once
// Where the data folder is and what each file in it is called. A plain value: copy it freely
// between threads. Computing a path creates nothing on disk; the folder itself comes into being
// when the first file is written (writeFileAtomically creates it with mode 0700).

#include <filesystem>
#include <optional>

namespace ondrix {

struct AppPaths
{
    // The data folder, first match wins:
    //   1. `root` when given, unchanged;
    //   2. the environment variable ONDRIX_DATA_DIR when set and not empty, unchanged;
    //   3. $XDG_DATA_HOME/Ondrix when XDG_DATA_HOME is set to an absolute path;
    //   4. $HOME/.local/share/Ondrix (the home folder of the user's account when HOME is unset).
    // Never fails.
    explicit AppPaths(std::optional<std::filesystem::path> root = std::nullopt);

    std::filesystem::path root;

    std::filesystem::path settings() const { return root / "settings.json"; }
    std::filesystem::path memory() const { return root / "memory.json"; }
    std::filesystem::path automations() const { return root / "automations.json"; }
    std::filesystem::path tasks() const { return root / "tasks.json"; }
    // A folder; nothing is stored there at present.
    std::filesystem::path conversations() const { return root / "conversations"; }
};

} // namespace ondrix
