#include "OndrixSystem/Computer/SyntheticEventRecord.h"

#include <algorithm>
#include <chrono>

namespace ondrix {

namespace {
// Bounds memory when nothing claims notes (no monitor running).
constexpr size_t kMaxEntries = 1024;
} // namespace

SyntheticEventRecord::SyntheticEventRecord(Clock clock, double lifetimeSeconds)
    : m_clock(std::move(clock)), m_lifetime(lifetimeSeconds)
{}

SyntheticEventRecord::Clock SyntheticEventRecord::steadyClock()
{
    return [] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
}

void SyntheticEventRecord::note(uint16_t keyCode, bool down)
{
    const double now = m_clock();
    MutexLock lock(m_mutex);
    forgetOld(now);
    if (m_entries.size() >= kMaxEntries)
        m_entries.pop_front();
    m_entries.push_back({keyCode, down, now});
}

bool SyntheticEventRecord::claim(uint16_t keyCode, bool down)
{
    const double now = m_clock();
    MutexLock lock(m_mutex);
    forgetOld(now);
    const auto found = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry &entry) {
        return entry.keyCode == keyCode && entry.down == down;
    });
    if (found == m_entries.end())
        return false;
    m_entries.erase(found);
    return true;
}

void SyntheticEventRecord::forgetOld(double now)
{
    while (!m_entries.empty() && now - m_entries.front().time > m_lifetime)
        m_entries.pop_front();
}

} // namespace ondrix
