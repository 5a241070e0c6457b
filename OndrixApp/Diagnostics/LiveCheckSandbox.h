#pragma once
// The live check's sandbox: the folder "ondrix-live-check-", the Unix time and a suffix of its
// own in the coding workspace that the task catalogue works in, and what its rows leave outside it
// (the calendar row's event and calendar, written down in the sandbox; the editor's backups of the
// sandbox's files in the data folder). A running live check holds its sandbox locked (flock), so a
// start after a live check that was killed can tell its leftovers from a run that goes on, in any
// session. Free functions, any thread; all block on the disk: a worker's job. Failures are
// ignored (a later start tries again).

#include "OndrixCore/Foundation/FileDescriptor.h"

#include <filesystem>
#include <string_view>
#include <vector>

namespace ondrix {

// The name of a live check's sandbox, before the Unix time.
inline constexpr std::string_view kLiveCheckSandboxPrefix = "ondrix-live-check-";

// A sandbox made for one run, and held.
struct LiveCheckSandbox
{
    std::filesystem::path path;
    // Holds the lock while it lives; invalid when the folder could not be made.
    FileDescriptor lock;
    // The folders above it that were missing and were made for it, the deepest first.
    std::vector<std::filesystem::path> madeAbove;
};

// Makes a new sandbox in `workspace`, named "ondrix-live-check-", `unixTime`, "-" and six
// characters that no other sandbox there has (two runs started in the same second get two), with
// the folders above it that are missing, and locks it. When none can be made, `lock` is invalid
// and `path` names a folder that was not made.
LiveCheckSandbox makeLiveCheckSandbox(const std::filesystem::path &workspace, long long unixTime);

// Removes what removeLiveCheckSandbox() removes for `sandbox`, then the folders made above it
// when that leaves them empty.
void removeLiveCheckSandbox(const LiveCheckSandbox &sandbox, const std::filesystem::path &backups);

// Removes what the rows made outside `sandbox` as its record lists them (only items named as
// the calendar row names them), the editor's backups of files in `sandbox` from the backup
// folder `backups` (with the folders that held only them, and `backups` itself when that leaves
// it empty), and `sandbox` itself.
void removeLiveCheckSandbox(const std::filesystem::path &sandbox,
                            const std::filesystem::path &backups);

// The same for every sandbox in `workspace` that no live check holds: "ondrix-live-check-" and
// digits, with or without "-" and six letters or digits after them, a folder of this user's (not
// a link).
void removeLeftoverLiveCheckSandboxes(const std::filesystem::path &workspace,
                                      const std::filesystem::path &backups);

} // namespace ondrix
