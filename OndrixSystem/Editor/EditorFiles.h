#pragma once
// File helpers of the text editor: strict UTF-8 checking, whole-file reads, atomic replacement
// that keeps a file's permission bits, and a lock per path that keeps two edits of one file from
// interleaving. All functions are thread-safe.

#include "OndrixCore/Foundation/UTF8.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ondrix {

// The bytes of a regular file; nullopt when it is missing, unreadable or not a regular file (a
// pipe or a device would block or never end). Blocks on disk I/O.
std::optional<std::string> readRegularFile(const std::filesystem::path &path);

// Writes `bytes` through a synced temporary file in the same folder renamed over `path`, so
// readers see the old or the new content, never a mix. The new file keeps the permission bits
// of the file it replaces (an executable script stays executable); a new file gets 0644. The
// folder must exist. Throws ondrix::Error; a failure leaves the file as it was. Blocks on disk
// I/O.
void replaceFileAtomically(const std::filesystem::path &path, std::string_view bytes);

// Holds the process-wide lock of one path for its lifetime; a second PathLock of the same path
// waits until the first goes away. Locks of different paths never wait on each other. Never
// hold one while taking another.
class PathLock final
{
public:
    explicit PathLock(const std::filesystem::path &path);
    ~PathLock();
    PathLock(const PathLock &) = delete;
    PathLock &operator=(const PathLock &) = delete;

    struct Entry;

private:
    std::string m_path;
    std::shared_ptr<Entry> m_entry;
};

} // namespace ondrix
