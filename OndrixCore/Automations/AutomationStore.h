#pragma once
// Owns automations.json, the user's list of automations: loads it once, adds the built-ins the
// first time, answers lookups from memory, and after every change writes the whole file and
// then hands the new list to every observer.
//
// Thread-safe: operations run one at a time under the store's lock, including the file write
// (a small local file), so no operation sees a half-applied change and the file always holds a
// complete list. Changing operations block on disk I/O.

#include "OndrixCore/Automations/Automation.h"
#include "OndrixCore/Foundation/Broadcast.h"
#include "OndrixCore/Foundation/Channel.h"
#include "OndrixCore/Foundation/Date.h"
#include "OndrixCore/Foundation/JSONCoding.h"
#include "OndrixCore/Foundation/Mutex.h"
#include "OndrixCore/Foundation/UUID.h"
#include "OndrixCore/Storage/JSONFileStore.h"

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace ondrix {

class AutomationStore final
{
public:
    // The contents of automations.json.
    struct File
    {
        bool seeded = false; // the built-ins were added once; never goes back to false
        std::vector<Automation> automations; // in stored order, new ones at the end

        friend bool operator==(const File &, const File &) = default;
    };

    // Loads `file`. A seeded file is taken as it is and not written. Otherwise (no file, an
    // unseeded one, or one that cannot be read or decoded) the built-ins missing from it are
    // appended with `now` as creation time and anchor, and the seeded list is saved; a failed
    // save is ignored. A file that cannot be read or decoded is first moved aside to
    // "automations.json.unreadable-<ISO time>"; when that fails it is left in place and the
    // seeded list is not saved until the next change. Never throws; blocks on disk I/O.
    AutomationStore(std::filesystem::path file, Date now);
    ~AutomationStore();
    AutomationStore(const AutomationStore &) = delete;
    AutomationStore &operator=(const AutomationStore &) = delete;

    // The list in stored order.
    std::vector<Automation> all() const;
    // The first automation with this id.
    std::optional<Automation> get(const UUID &id) const;
    // The first automation whose name equals the trimmed query ignoring case, else the first
    // whose name contains it ignoring case; none for a blank query.
    std::optional<Automation> findNamed(std::string_view query) const;

    // Replaces the automation with the candidate's id in place, or appends the candidate. The
    // anchor becomes `now` when a stored automation is re-enabled or its schedule changes, and
    // for a new automation without one. The later of the stored and the candidate's lastRunAt
    // is kept, so a copy taken before a run cannot undo it. Returns the automation as stored.
    // Throws ondrix::Error when the write fails; the list then stays as it was (in memory and in
    // the file) and observers are not told.
    Automation upsert(Automation candidate, Date now);
    // Stores an editor's copy as upsert does, except that lastRunAt stays as stored: runs are
    // recorded by the scheduler and the run paths, never by an editor, whose copy may predate
    // them. The stored date is read and replaced in the same step, so a run marked meanwhile is
    // kept. A copy whose id is not stored is appended with its own lastRunAt. Returns the
    // automation as stored; throws as upsert.
    Automation saveEdit(Automation edited, Date now);
    // Removes every automation with this id and writes, also when none matched. Throws as upsert.
    void remove(const UUID &id);
    // Sets lastRunAt of the first automation with this id and writes. An unknown id changes and
    // writes nothing. Throws as upsert.
    void markRun(const UUID &id, Date at);
    // Appends the built-ins missing by id, as first made and with `now` as creation time and
    // anchor, and writes, also when nothing was added. Throws as upsert.
    void restoreBuiltIns(Date now);

    // A stream that starts with the current list and then receives the full list after every
    // successful write. Dropping or cancelling the channel unregisters it; it finishes when the
    // store goes away.
    Channel<std::vector<Automation>> changes();

private:
    Automation upsertLocked(Automation candidate, Date now) ONDRIX_REQUIRES(m_mutex);
    // Writes the list as `automations`, then takes it and hands it to the observers. Throws,
    // changing nothing, when the write fails.
    void commitLocked(std::vector<Automation> automations) ONDRIX_REQUIRES(m_mutex);

    const JSONFileStore<File> m_store;
    Broadcast<std::vector<Automation>> m_observers;
    mutable Mutex m_mutex;
    File m_file ONDRIX_GUARDED_BY(m_mutex);
};

// {"automations": [...], "seeded": bool}; both keys are required.
template <> struct JSONCoder<AutomationStore::File>
{
    static JSONValue encode(const AutomationStore::File &file, DateCoding dates);
    static AutomationStore::File decode(const JSONValue &json, DateCoding dates);
};

} // namespace ondrix
