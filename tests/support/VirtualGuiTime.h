#pragma once
// Test-only: GUI time that stands still until the test moves it. `advance` runs the work that
// falls due on the way, in order of due time (equal times in order of scheduling), each with
// `now()` at its own due time; work scheduled meanwhile that falls due within the step runs too.
// Header-only; the test executable must link ondrix_app. GUI thread (the test's thread) only.

#include "OndrixApp/Services/GuiTime.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>

namespace ondrix::test {

class VirtualGuiTime final : public GuiTime
{
public:
    explicit VirtualGuiTime(double start = 1000.0) : m_now(start) {}

    double now() const override { return m_now; }

    DelayedWork runAfter(double seconds, std::function<void()> work) override
    {
        const Key key{m_now + (seconds > 0 ? seconds : 0), m_nextSequence++};
        m_pending.emplace(key, std::move(work));
        std::weak_ptr<bool> alive = m_alive;
        return DelayedWork([this, key, alive] {
            if (!alive.expired())
                m_pending.erase(key);
        });
    }

    // Moves time forward by `seconds`, running what falls due.
    void advance(double seconds) { advanceTo(m_now + seconds); }

    void advanceTo(double time)
    {
        while (!m_pending.empty() && m_pending.begin()->first.due <= time) {
            auto first = m_pending.begin();
            m_now = first->first.due;
            std::function<void()> work = std::move(first->second);
            m_pending.erase(first);
            work();
        }
        m_now = time;
    }

private:
    struct Key
    {
        double due;
        uint64_t sequence;
        bool operator<(const Key &other) const
        {
            return due != other.due ? due < other.due : sequence < other.sequence;
        }
    };

    double m_now;
    uint64_t m_nextSequence = 0;
    std::map<Key, std::function<void()>> m_pending;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace ondrix::test
