#pragma once
// Test-only: time that passes only when the test says so, for code that waits through a sleep
// function of the form std::function<QCoro::Task<>(std::chrono::milliseconds)>. A sleeper
// resumes on the GUI thread's event loop once advance() has moved past its deadline. Header only;
// GUI thread (the test's main thread) only.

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
        QFuture<void> woken = promise->future();
        m_sleepers.push_back(Sleeper{m_now + duration, promise});
        co_await woken;
    }

    std::chrono::milliseconds m_now{0};
    std::vector<Sleeper> m_sleepers;
};

} // namespace ondrix::qttest
