#pragma once
// Lets a worker thread hand a piece of work to the GUI thread and wait for its result: the hop to
// the main actor and back that engine callbacks (an approval, a screenshot for a tool) need.
// Thread-safe; meant for worker threads (see runOnGuiThread for the GUI thread itself).

#include "OndrixApp/Services/WorkerHop.h"
#include "OndrixCore/Foundation/Mutex.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QThread>
#include <condition_variable>
#include <memory>
#include <optional>
#include <stop_token>
#include <type_traits>
#include <utility>

namespace ondrix {
namespace detail {

template <typename T> struct GuiWorkResult
{
    using Type = T;
    static constexpr bool isTask = false;
};

template <typename T> struct GuiWorkResult<QCoro::Task<T>>
{
    using Type = T;
    static constexpr bool isTask = true;
};

// Where the worker waits: filled once, by the result or by nothing.
template <typename T> class GuiCallState final
{
public:
    void finish(std::optional<T> value)
    {
        {
            MutexLock lock(m_mutex);
            if (m_over)
                return;
            m_over = true;
            m_value = std::move(value);
        }
        m_changed.notify_all();
    }

    // The result once there is one; nullopt as soon as `stop` is requested.
    std::optional<T> wait(std::stop_token stop)
    {
        MutexLock lock(m_mutex);
        if (!m_changed.wait(lock, stop, [this]() ONDRIX_REQUIRES(m_mutex) { return m_over; }))
            return std::nullopt;
        return std::move(m_value);
    }

private:
    Mutex m_mutex;
    std::condition_variable_any m_changed;
    bool m_over ONDRIX_GUARDED_BY(m_mutex) = false;
    std::optional<T> m_value ONDRIX_GUARDED_BY(m_mutex);
};

// Finishes the call with the work's result, or with nothing when it is dropped unused: posted
// work that Qt discards unrun (the application went away) or a coroutine destroyed unfinished
// never leaves the worker waiting.
template <typename T> class GuiCallCompleter final
{
public:
    explicit GuiCallCompleter(std::shared_ptr<GuiCallState<T>> state) : m_state(std::move(state)) {}
    GuiCallCompleter(GuiCallCompleter &&other) noexcept : m_state(std::exchange(other.m_state, {}))
    {}
    GuiCallCompleter &operator=(GuiCallCompleter &&) = delete;
    ~GuiCallCompleter()
    {
        if (m_state)
            m_state->finish(std::nullopt);
    }

    void complete(std::optional<T> value) { std::exchange(m_state, {})->finish(std::move(value)); }

private:
    std::shared_ptr<GuiCallState<T>> m_state;
};

template <typename T>
QCoro::Task<> completeWhenDone(QCoro::Task<T> task, GuiCallCompleter<T> completer)
{
    std::optional<T> value;
    try {
        value = co_await std::move(task);
    } catch (...) {
        // Nothing may cross back to the worker as an exception; it sees no result.
    }
    completer.complete(std::move(value));
}

} // namespace detail

// Runs `work` on the GUI thread and blocks the calling thread until the work has finished, `stop`
// is requested, or the work was dropped without finishing (the application went away first).
// `work` returns a value, or a QCoro::Task of one, which is then awaited on the GUI thread.
// Returns the value, or nullopt when there is none: stopped, dropped, thrown, or no application.
// Work still queued when `stop` is requested does not run; a coroutine already started runs on
// by itself and its result is dropped. On the GUI thread itself plain work runs at once and a
// coroutine is not started (it could never finish while its own thread waits for it).
template <typename Work>
auto runOnGuiThread(Work work, std::stop_token stop)
    -> std::optional<typename detail::GuiWorkResult<std::invoke_result_t<Work &>>::Type>
{
    using Traits = detail::GuiWorkResult<std::invoke_result_t<Work &>>;
    using T = typename Traits::Type;

    QCoreApplication *application = QCoreApplication::instance();
    if (!application || stop.stop_requested())
        return std::nullopt;
    if (QThread::currentThread() == application->thread()) {
        if constexpr (Traits::isTask) {
            return std::nullopt;
        } else {
            try {
                return work();
            } catch (...) {
                return std::nullopt;
            }
        }
    }

    auto state = std::make_shared<detail::GuiCallState<T>>();
    auto completer = std::make_shared<detail::GuiCallCompleter<T>>(state);
    postToGuiThread(application, [work = std::move(work), completer, stop]() mutable {
        if (stop.stop_requested())
            return; // the completer ends the call when this functor goes
        try {
            if constexpr (Traits::isTask)
                detail::completeWhenDone(work(), std::move(*completer));
            else
                completer->complete(work());
        } catch (...) {
        }
    });
    completer.reset(); // only the posted functor holds it now
    return state->wait(stop);
}

} // namespace ondrix
