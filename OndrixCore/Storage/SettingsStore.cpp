#include "OndrixCore/Storage/SettingsStore.h"

#include "OndrixCore/Foundation/Date.h"
#include "OndrixCore/Storage/AtomicFile.h"

#include <vector>

namespace ondrix {

namespace {

struct Loaded
{
    std::optional<AppSettings> settings; // nullopt: no file, or one that cannot be used
    bool unreadable = false;             // a file is there but cannot be read or decoded
};

Loaded loadSettings(const JSONFileStore<AppSettings> &store)
{
    try {
        return {store.load(), false};
    } catch (const std::exception &) {
        return {std::nullopt, true};
    }
}

} // namespace

SettingsStore::SettingsStore(std::filesystem::path file) : m_store(std::move(file))
{
    Loaded loaded = loadSettings(m_store);
    if (loaded.settings) {
        // A file that decodes is never rewritten here, even when keys fell back to defaults.
        m_current = std::move(*loaded.settings);
        return;
    }
    // The broken file may still hold what the defaults cannot bring back (the user's link to
    // every connected app account, composioUserID): it is moved aside before the defaults are
    // written, and when it cannot be moved it is not overwritten either.
    if (loaded.unreadable && !keepUnreadableFileAside(m_store.path(), Date::now()))
        return;
    try {
        m_store.save(m_current);
    } catch (const std::exception &) {
        // Works from memory; the next changed setting tries the file again.
    }
}

SettingsStore::~SettingsStore() = default; // every subscription finishes with m_observers

AppSettings SettingsStore::current() const
{
    MutexLock lock(m_mutex);
    return m_current;
}

AppSettings SettingsStore::update(const std::function<void(AppSettings &)> &mutation)
{
    MutexLock serial(m_updateMutex);

    AppSettings changed = current();
    mutation(changed);
    {
        MutexLock lock(m_mutex);
        if (changed == m_current)
            return m_current;
    }

    // In force only once the file holds it: a failed write (a read-only folder, a full disk)
    // leaves the settings as they were, so the next edit cannot carry this one into the file.
    // Only updates change m_current, and they run one at a time under m_updateMutex.
    m_store.save(changed);
    {
        MutexLock lock(m_mutex);
        m_current = changed;
    }

    // Still under m_updateMutex, so every subscriber gets changes in the order they were saved.
    m_observers.publish(changed);
    return changed;
}

Channel<AppSettings> SettingsStore::changes()
{
    return m_observers.subscribe();
}

size_t SettingsStore::observerCount() const
{
    return m_observers.subscriberCount();
}

} // namespace ondrix
