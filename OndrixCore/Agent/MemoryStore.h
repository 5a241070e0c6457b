#pragma once
// The facts the assistant remembers about its user, oldest first, at most 500, kept in
// memory.json. Thread-safe: operations run one at a time under the store's lock, which also
// covers the file write so that concurrent additions can neither lose a fact nor store one twice.

#include "OndrixCore/Agent/MemoryItem.h"
#include "OndrixCore/Foundation/Mutex.h"
#include "OndrixCore/Storage/JSONFileStore.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace ondrix {

class MemoryStore final
{
public:
    static constexpr size_t kMaxFacts = 500;

    // Loads the file record by record. A missing file is an empty memory; a fact that cannot be
    // decoded is skipped, and a file that is not a JSON array gives no facts. Of a file not read
    // whole a copy is kept beside it as "memory.json.unreadable-<ISO time>" before anything is
    // written over it; the file itself stays in place until a new one is written whole. Never
    // throws.
    explicit MemoryStore(std::filesystem::path file);

    // All facts, oldest first.
    std::vector<MemoryItem> all() const;

    // Every change below is written first and takes effect only once the file holds it whole:
    // when the save fails (the copy of a file not read whole cannot be kept, the folder cannot
    // be made, the disk is full) it throws ondrix::Error and the facts and the file stay as they
    // were.

    // Stores a fact (trimmed) unless an equal one, ignoring case, is already known; returns the
    // stored or already known item. Throws Error for a blank fact, or when the save fails.
    MemoryItem add(const std::string &fact);

    // Removes the fact with this id (if any) and saves. Throws when the save fails.
    void remove(const UUID &id);

    // Removes every fact and saves. Throws when the save fails.
    void clear();

    // The last `limit` facts holding any query word of three or more characters (every fact
    // when there is no such word), oldest of them first.
    std::vector<MemoryItem> search(const std::string &query, int64_t limit) const;

private:
    // Writes `items` as the facts and then makes them the facts; throws, changing nothing, when
    // the write fails.
    void commitLocked(std::vector<MemoryItem> items) ONDRIX_REQUIRES(m_mutex);

    JSONFileStore<std::vector<MemoryItem>> m_store;
    mutable Mutex m_mutex;
    std::vector<MemoryItem> m_items ONDRIX_GUARDED_BY(m_mutex);
    // False while a copy of a file not read whole waits to be kept beside it.
    bool m_unreadableFileKept ONDRIX_GUARDED_BY(m_mutex) = true;
};

} // namespace ondrix
