#pragma once
// Owns settings.json and the settings in force for the whole process, and publishes every
// changed value to its subscribers.
//
// Thread-safe. current() and changes() return at once. update() runs one at a time: the
// mutation, the file write and the delivery of the new value happen in order, so concurrent
// edits never interleave and subscribers see changes in the order they were saved. Updates
// write a small local file; they may be called from the GUI thread.

#include "OndrixCore/Foundation/Broadcast.h"
#include "OndrixCore/Foundation/Channel.h"
#include "OndrixCore/Foundation/Mutex.h"
#include "OndrixCore/Foundation/UUID.h"
#include "OndrixCore/Storage/AppSettings.h"
#include "OndrixCore/Storage/JSONFileStore.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>

namespace ondrix {

class SettingsStore final
{
public:
    // Loads the file. When it is missing, unreadable or not a settings object, starts from the
    // defaults and writes them out at once; a failure of that write is ignored (the store then
    // works from memory). A file that is there but cannot be used is first kept aside as
    // "settings.json.unreadable-<ISO-8601 time>"; if it cannot be moved, the defaults are not
    // written over it at start. Never throws.
    explicit SettingsStore(std::filesystem::path file);
    ~SettingsStore();

    SettingsStore(const SettingsStore &) = delete;
    SettingsStore &operator=(const SettingsStore &) = delete;

    // A copy of the settings in force.
    AppSettings current() const;

    // Applies `mutation` to a copy of the settings. When nothing changed, returns at once:
    // nothing is written and nobody is told. Otherwise the copy is written to the file, then put
    // in force and delivered to every subscriber. Returns the settings in force afterwards.
    // Throws the file error when the write fails; the settings in force, the file and the
    // subscribers then stay as they were. `mutation` must not call update() itself.
    AppSettings update(const std::function<void(AppSettings &)> &mutation);

    // A new subscription: every later changed value, in order, and nothing already past (read
    // current() first for the present value). Dropping the channel ends the subscription.
    Channel<AppSettings> changes();

    // The number of live subscriptions.
    size_t observerCount() const;

private:
    const JSONFileStore<AppSettings> m_store;
    Mutex m_updateMutex; // Held across one whole update, so updates run one at a time.
    mutable Mutex m_mutex;
    AppSettings m_current ONDRIX_GUARDED_BY(m_mutex);
    Broadcast<AppSettings> m_observers;
};

} // namespace ondrix
