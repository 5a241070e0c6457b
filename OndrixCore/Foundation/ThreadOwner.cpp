#include "OndrixCore/Foundation/ThreadOwner.h"

#include <cassert>
#include <utility>

namespace ondrix {

ThreadOwner::ThreadOwner() : m_state(std::make_shared<State>()) {}

ThreadOwner::~ThreadOwner()
{
    assert(!isOwnThread() && "a ThreadOwner must not be destroyed on one of its own threads");
    stopAndJoin(true);
}

void ThreadOwner::retire(const std::shared_ptr<State> &state)
{
    std::optional<Entry> previous;
    {
        MutexLock lock(state->mutex);
        const auto found = state->running.find(std::this_thread::get_id());
        // Not found: stopAll() or the destructor has the handle and joins it.
        if (found == state->running.end())
            return;
        previous = std::exchange(state->ended, std::move(found->second));
        state->running.erase(found);
    }
    // Past its body too, so this join does not wait for any work.
    if (previous)
        previous->thread.join();
}

void ThreadOwner::stopAll()
{
    stopAndJoin(false);
}

void ThreadOwner::stopAndJoin(bool letGoOfOwn)
{
    const std::thread::id self = std::this_thread::get_id();
    std::vector<Entry> entries;
    std::optional<Entry> own;
    {
        MutexLock lock(m_state->mutex);
        for (auto &[id, entry] : m_state->running) {
            if (id == self)
                own = std::move(entry);
            else
                entries.push_back(std::move(entry));
        }
        m_state->running.clear();
        if (m_state->ended)
            entries.push_back(std::move(*std::exchange(m_state->ended, std::nullopt)));
        for (const Entry &entry : entries)
            m_state->joining.insert(entry.thread.get_id());
    }
    if (own)
        own->stop.request_stop();
    for (Entry &entry : entries)
        entry.stop.request_stop();
    std::vector<std::thread::id> ids;
    for (Entry &entry : entries) {
        ids.push_back(entry.thread.get_id());
        entry.thread.join();
    }

    MutexLock lock(m_state->mutex);
    for (const std::thread::id &id : ids)
        m_state->joining.erase(m_state->joining.find(id));
    m_state->joined.notify_all();
    if (own) {
        if (letGoOfOwn)
            own->thread.detach(); // it cannot join itself; see the header
        else
            m_state->running.emplace(self, std::move(*own)); // parked: joined once it ends
        return; // an own thread must not wait for a join that may be of itself
    }
    // A thread that an overlapping call is joining must not wait for that very join.
    if (m_state->joining.contains(self))
        return;
    m_state->joined.wait(
        lock, [this]() ONDRIX_REQUIRES(m_state->mutex) { return m_state->joining.empty(); });
}

bool ThreadOwner::isOwnThread() const
{
    const std::thread::id self = std::this_thread::get_id();
    MutexLock lock(m_state->mutex);
    return m_state->running.contains(self) ||
           (m_state->ended && m_state->ended->thread.get_id() == self);
}

} // namespace ondrix
