#pragma once
// The subscribers of a change stream: each subscribe() gets its own Channel, publish() pushes a
// value to every open one. Thread-safe. A subscriber that drops or cancels its channel is
// removed at once; when the Broadcast goes away every channel finishes.
//
// publish() never blocks and runs no callbacks, so an owner may call it under its own lock to
// keep every subscriber's sequence in the order the changes were made.

#include "OndrixCore/Foundation/Channel.h"
#include "OndrixCore/Foundation/Mutex.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

namespace ondrix {

template <typename T> class Broadcast final
{
public:
    Broadcast() : m_state(std::make_shared<State>()) {}
    ~Broadcast() { finishAll(); }
    Broadcast(const Broadcast &) = delete;
    Broadcast &operator=(const Broadcast &) = delete;

    // A new channel that receives every value published from now on.
    Channel<T> subscribe()
    {
        Channel<T> channel;
        const ChannelSender<T> sender = channel.sender();
        uint64_t key;
        {
            MutexLock lock(m_state->mutex);
            key = m_state->nextKey++;
            m_state->senders.emplace(key, sender);
        }
        std::weak_ptr<State> weakState = m_state;
        sender.onTermination([weakState, key](ChannelTermination) {
            const auto state = weakState.lock();
            if (!state)
                return;
            std::optional<ChannelSender<T>> removed;
            {
                MutexLock lock(state->mutex);
                const auto found = state->senders.find(key);
                if (found == state->senders.end())
                    return;
                removed = std::move(found->second);
                state->senders.erase(found);
            }
            // `removed` goes away here, outside the lock: ending a channel runs its hook.
        });
        return channel;
    }

    // Pushes the value to every open subscriber.
    void publish(const T &value) const
    {
        MutexLock lock(m_state->mutex);
        for (const auto &[key, sender] : m_state->senders)
            sender.push(value);
    }

    // Finishes every subscriber's channel; later subscribers still work.
    void finishAll()
    {
        std::map<uint64_t, ChannelSender<T>> senders;
        {
            MutexLock lock(m_state->mutex);
            senders.swap(m_state->senders);
        }
        for (auto &[key, sender] : senders)
            sender.finish();
    }

    size_t subscriberCount() const
    {
        MutexLock lock(m_state->mutex);
        return m_state->senders.size();
    }

private:
    struct State
    {
        Mutex mutex;
        std::map<uint64_t, ChannelSender<T>> senders ONDRIX_GUARDED_BY(mutex);
        uint64_t nextKey ONDRIX_GUARDED_BY(mutex) = 0;
    };
    std::shared_ptr<State> m_state;
};

} // namespace ondrix
