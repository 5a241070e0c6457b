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
    : m_store(std::move(fileURL)), m_observers(std::make_shared<Observers>())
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

SettingsStore::~SettingsStore()
{
    // Ends every subscription. The senders are destroyed outside the lock, because ending a
    // channel runs its hook, which takes that lock.
    std::map<UUID, ChannelSender<AppSettings>> senders;
    {
        std::lock_guard lock(m_observers->mutex);
        senders.swap(m_observers->senders);
    }
    for (auto &[id, sender] : senders)
        sender.finish();
}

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

    std::vector<ChannelSender<AppSettings>> senders;
    {
        std::lock_guard lock(m_observers->mutex);
        for (const auto &[id, sender] : m_observers->senders)
            senders.push_back(sender);
    }
    // Pushing never blocks; still under m_updateMutex so every subscriber gets changes in the
    // order they were saved.
    for (const auto &sender : senders)
        sender.push(changed);
    return changed;
}

Channel<AppSettings> SettingsStore::changes()
{
    Channel<AppSettings> channel;
    const UUID id = UUID::random();
    {
        std::lock_guard lock(m_observers->mutex);
        m_observers->senders.emplace(id, channel.sender());
    }
    // When the subscriber stops reading, its entry goes away, unless the store went first.
    std::weak_ptr<Observers> observers = m_observers;
    channel.onTermination([observers, id](ChannelTermination) {
        std::optional<ChannelSender<AppSettings>> removed;
        if (auto alive = observers.lock()) {
            std::lock_guard lock(alive->mutex);
            auto found = alive->senders.find(id);
            if (found != alive->senders.end()) {
                removed = std::move(found->second);
                alive->senders.erase(found);
            }
        }
        // `removed` is destroyed here, outside the lock.
    });
    return channel;
}

size_t SettingsStore::observerCount() const
{
    std::lock_guard lock(m_observers->mutex);
    return m_observers->senders.size();
}

} // namespace ondrix
