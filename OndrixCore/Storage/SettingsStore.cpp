#include "OndrixCore/Storage/SettingsStore.h"

#include <vector>

namespace ondrix {

namespace {

// The file's settings, or nullopt when there is no file or it cannot be read or decoded.
std::optional<AppSettings> loadSettings(const JSONFileStore<AppSettings> &store)
{
    try {
        return store.load();
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

} // namespace

SettingsStore::SettingsStore(std::filesystem::path fileURL)
    : m_store(std::move(fileURL))
{
    if (auto loaded = loadSettings(m_store)) {
        // A file that decodes is never rewritten here, even when keys fell back to defaults.
        m_current = std::move(*loaded);
        return;
    }
    try {
        m_store.save(m_current);
    } catch (const std::exception &) {
        // Works from memory; the next changed setting tries the file again.
    }
}

SettingsStore::~SettingsStore() = default; // every subscription finishes with m_observers

AppSettings SettingsStore::current() const
{
    std::lock_guard lock(m_mutex);
    return m_current;
}

AppSettings SettingsStore::update(const std::function<void(AppSettings &)> &mutation)
{
    std::lock_guard serial(m_updateMutex);

    AppSettings changed = current();
    mutation(changed);
    {
        std::lock_guard lock(m_mutex);
        if (changed == m_current)
            return m_current;
        // In force before the write: a failed write keeps the change in memory.
        m_current = changed;
    }

    m_store.save(changed);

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
