#pragma once
// Test-only: time that passes only when the test says so, for code that waits through a sleep
// function of the form std::function<QCoro::Task<>(std::chrono::milliseconds)>. A sleeper
// resumes on the GUI thread's event loop once advance() has moved past its deadline. Header only;
// GUI thread (the test's main thread) only.

#include "tests/support/QtTestEnvironment.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>
#include <QPromise>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace ondrix::qttest {

class VirtualTime final
{
public:
    using Sleep = std::function<QCoro::Task<>(std::chrono::milliseconds)>;

    // The sleep function to hand to the code under test. `this` must outlive its sleepers.
    Sleep sleeper()
    {
        return [this](std::chrono::milliseconds duration) { return sleep(duration); };
    }

    std::chrono::milliseconds now() const { return m_now; }

    // The number of sleepers still waiting.
    std::size_t waiting() const { return m_sleepers.size(); }

    // Moves time on and wakes every sleeper whose deadline has come; they resume once the event
    // loop runs.
    void advance(std::chrono::milliseconds duration)
    {
        m_now += duration;
        std::vector<Sleeper> due;
        std::vector<Sleeper> later;
        for (Sleeper &sleeper : m_sleepers)
            (sleeper.deadline <= m_now ? due : later).push_back(std::move(sleeper));
        m_sleepers = std::move(later);
        for (Sleeper &sleeper : due)
            sleeper.promise->finish();
    }

    // Ends every sleep still waiting, as if time ran on for ever, and serves the GUI thread's
    // events until each sleeper has resumed, so that no coroutine is left suspended (and its
    // frame unfreed) when the test ends. Returns false when one did not resume in time.
    bool runOut()
    {
        std::vector<Sleeper> due = std::move(m_sleepers);
        m_sleepers.clear();
        for (Sleeper &sleeper : due)
            sleeper.promise->finish();
        return processEventsUntil([this] { return *m_suspended == 0; });
    }

private:
    struct Sleeper
    {
        std::chrono::milliseconds deadline;
        std::shared_ptr<QPromise<void>> promise;
    };

    QCoro::Task<> sleep(std::chrono::milliseconds duration)
    {
        auto promise = std::make_shared<QPromise<void>>();
        promise->start();
        m_sleepers.push_back(Sleeper{m_now + duration, promise});
        return wake(promise->future(), m_suspended);
    }

    // The count is shared: a sleep may resume after its clock has gone.
    static QCoro::Task<> wake(QFuture<void> woken, std::shared_ptr<std::size_t> suspended)
    {
        ++*suspended;
        co_await woken;
        --*suspended;
    }

    std::chrono::milliseconds m_now{0};
    std::vector<Sleeper> m_sleepers;
    // Sleeps not yet resumed, woken or not.
    std::shared_ptr<std::size_t> m_suspended = std::make_shared<std::size_t>(0);
};

} // namespace ondrix::qttest
