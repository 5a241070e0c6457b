#pragma once
// Keys in one JSON file ("secrets.json" in the data folder): a compact object from storage
// names to keys, readable and writable by its owner only. Thread-safe: one lock covers each
// whole read or read-modify-write, so concurrent writes of different keys all survive.
// Calls block on file I/O; keep them off the GUI thread.

#include "OndrixCore/Storage/SecretStore.h"

#include <filesystem>
#include <mutex>

namespace ondrix {

class FileSecretStore final : public SecretStore
{
public:
    explicit FileSecretStore(std::filesystem::path url);

    const std::filesystem::path &url() const { return m_url; }

    // The file's value for the key. A missing, unreadable or malformed file reads as empty.
    std::optional<std::string> get(SecretKey key) override;

    // Stores the value trimmed of white space and line breaks, or removes the key when the value
    // is nullopt or blank, and rewrites the whole file (a removal with no file writes "{}").
    // Entries the program does not know are kept. The file is replaced atomically and is never
    // readable by others, not even while it is being written; missing folders are created
    // private (0700). Throws ondrix::Error naming the path and the reason when the folder cannot
    // be created or the file cannot be written or protected.
    void set(std::optional<std::string> value, SecretKey key) override;

private:
    const std::filesystem::path m_url;
    std::mutex m_lock; // Serialises every access to the file.
};

} // namespace ondrix
