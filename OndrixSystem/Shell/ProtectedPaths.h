#pragma once
// Paths a reading command may not name without the user's approval, however they are spelled:
// the application's data folder (through any glob that can match it), and what /proc shows of
// other processes (their environments, command lines, memory, and their root and working
// folders, through which any of their files can be read). Pure; thread-safe.

#include "OndrixSystem/Shell/BashSafety.h"
#include "OndrixSystem/Shell/ZshWords.h"

#include <filesystem>
#include <optional>
#include <string_view>

namespace ondrix::ProtectedPaths {

// Whether `word` may name the data folder, something in it or (through a glob) a folder it may
// match: "~", $HOME and $XDG_DATA_HOME stand for their folders, any other parameter for any
// name, and a relative path lies in `folder` (when known; else it is compared with the data
// folder's last names).
bool mayNameDataFolder(const ZshWords::Word &word, const BashSafety::DataFolder &dataFolder,
                       const std::optional<std::filesystem::path> &folder);

// Whether `word`, given to `program`, may name a process's environ, cmdline, mem, root/, cwd/
// (or fd/, map_files/, task/) in /proc, or (for a program that may read folders whole) a
// process's folder in /proc or /proc itself. A relative path lies in `folder`, or anywhere
// when that is not known.
bool mayNameProcessSecrets(const ZshWords::Word &word, std::string_view program,
                           const std::optional<std::filesystem::path> &folder,
                           const BashSafety::DataFolder &dataFolder);

} // namespace ondrix::ProtectedPaths
