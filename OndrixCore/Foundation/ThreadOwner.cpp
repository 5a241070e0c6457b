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

std::stop_source ThreadOwner::start(Body body, std::stop_source stop)
{
    MutexLock lock(m_state->mutex);
    // Made and filed under the lock: the thread's retire() waits for it, so it always finds
    // its own handle in place.
    std::thread thread([state = m_state, body = std::move(body), token = stop.get_token()] {
        body(token);
        retire(state);
    });
    const std::thread::id id = thread.get_id();
    m_state->running.emplace(id, Entry{std::move(thread), stop});
    return stop;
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
    std::vector<Entry> entries;
    {
        MutexLock lock(m_state->mutex);
        for (auto &[id, entry] : m_state->running)
            entries.push_back(std::move(entry));
        m_state->running.clear();
        if (m_state->ended)
            entries.push_back(std::move(*std::exchange(m_state->ended, std::nullopt)));
    }
    for (Entry &entry : entries)
        entry.stop.request_stop();
    for (Entry &entry : entries) {
        if (entry.thread.get_id() != std::this_thread::get_id()) {
            entry.thread.join();
        } else if (letGoOfOwn) {
            entry.thread.detach();
        } else {
            const std::thread::id id = entry.thread.get_id();
            MutexLock lock(m_state->mutex);
            m_state->running.emplace(id, std::move(entry));
        }
    }
}

bool ThreadOwner::isOwnThread() const
{
    const std::thread::id self = std::this_thread::get_id();
    MutexLock lock(m_state->mutex);
    return m_state->running.contains(self) || (m_state->ended && m_state->ended->thread.get_id() == self);
}

} // namespace ondrix
