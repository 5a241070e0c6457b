#pragma once
// An unbounded stream of values from any number of producers to one consumer.
//
// `Channel<T>` is the consumer's end: move-only, read with next(). Destroying it, or a stop
// requested while next() waits, cancels the channel. `ChannelSender<T>` is the producers' end:
// copyable, thread-safe; push() never blocks. When the last sender is destroyed without
// finish(), the channel finishes normally so a consumer never waits forever.
//
// The termination hook belongs to the producer's end (ChannelSender::onTermination): it is how
// the producer learns that the consumer stopped reading, so a consumer must never replace it.
// It is set at most once, runs exactly once, with the first reason the channel ended for, on
// the thread that ended it and outside every lock.

#include "OndrixCore/Foundation/Error.h"
#include "OndrixCore/Foundation/Mutex.h"

#include <cassert>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace ondrix {

enum class ChannelTermination { finished, cancelled };

namespace detail {

template <typename T> struct SenderLife;

template <typename T> struct ChannelState
{
    Mutex mutex;
    std::condition_variable_any condition;
    // Shared by every sender.
    std::weak_ptr<SenderLife<T>> senders ONDRIX_GUARDED_BY(mutex);
    std::deque<T> items ONDRIX_GUARDED_BY(mutex);
    bool ended ONDRIX_GUARDED_BY(mutex) = false;
    ChannelTermination reason ONDRIX_GUARDED_BY(mutex) = ChannelTermination::finished;
    std::exception_ptr error ONDRIX_GUARDED_BY(mutex);
    std::function<void(ChannelTermination)> hook ONDRIX_GUARDED_BY(mutex);
    bool hookSet ONDRIX_GUARDED_BY(mutex) = false;

    // Ends the channel once; later calls do nothing. Runs the hook outside the lock.
    void end(ChannelTermination why, std::exception_ptr failure)
    {
        std::function<void(ChannelTermination)> toRun;
        // Dropped values are destroyed after the lock is released: one of them may own the
        // last sender of this very channel, whose destructor ends the channel again.
        std::deque<T> dropped;
        {
            MutexLock lock(mutex);
            if (ended)
                return;
            ended = true;
            reason = why;
            error = failure;
            if (why == ChannelTermination::cancelled)
                dropped.swap(items);
            toRun = std::move(hook);
            hook = nullptr;
        }
        condition.notify_all();
        if (toRun)
            toRun(why);
    }

    bool push(T value)
    {
        {
            MutexLock lock(mutex);
            if (ended)
                return false;
            items.push_back(std::move(value));
        }
        condition.notify_one();
        return true;
    }

    bool isEnded()
    {
        MutexLock lock(mutex);
        return ended;
    }

    void setHook(std::function<void(ChannelTermination)> newHook)
    {
        ChannelTermination why;
        {
            MutexLock lock(mutex);
            // A second hook would silently disable the first, which is how the producer stops
            // when its consumer goes away. In other builds the first one stays.
            assert(!hookSet && "a channel's termination hook may be set only once");
            if (hookSet)
                return;
            hookSet = true;
            if (!ended) {
                hook = std::move(newHook);
                return;
            }
            why = reason;
        }
        // Already over: the hook still learns how it ended.
        if (newHook)
            newHook(why);
    }
};

// Finishes the channel when the last copy of a sender goes away.
template <typename T> struct SenderLife
{
    std::shared_ptr<ChannelState<T>> state;
    ~SenderLife() { state->end(ChannelTermination::finished, nullptr); }
};

} // namespace detail

template <typename T> class ChannelSender
{
public:
    // Appends a value. Returns false, dropping it, when the channel has already ended.
    bool push(T value) const { return m_state->push(std::move(value)); }

    // Ends the channel normally, or with `error`, which the consumer's next() rethrows once.
    void finish(std::exception_ptr error = nullptr) const
    {
        m_state->end(ChannelTermination::finished, error);
    }

    // Whether the channel has ended (finished, or cancelled by its consumer).
    bool isTerminated() const { return m_state->isEnded(); }

    // Sets the hook run once when the channel ends, with the reason; runs it at once, on this
    // thread, when the channel has ended already. Set it once, from the producer that started
    // the channel; a second call is a programming error (asserts in Debug).
    void onTermination(std::function<void(ChannelTermination)> hook) const
    {
        m_state->setHook(std::move(hook));
    }

private:
    template <typename> friend class Channel;
    explicit ChannelSender(std::shared_ptr<detail::ChannelState<T>> state) : m_state(state)
    {
        MutexLock lock(state->mutex);
        m_life = state->senders.lock();
        if (!m_life) {
            m_life = std::make_shared<detail::SenderLife<T>>(state);
            state->senders = m_life;
        }
    }

    std::shared_ptr<detail::ChannelState<T>> m_state;
    std::shared_ptr<detail::SenderLife<T>> m_life;
};

template <typename T> class Channel
{
public:
    Channel() : m_state(std::make_shared<detail::ChannelState<T>>()) {}
    Channel(Channel &&other) noexcept = default;
    Channel &operator=(Channel &&other) noexcept
    {
        if (this != &other) {
            cancel();
            m_state = std::move(other.m_state);
        }
        return *this;
    }
    Channel(const Channel &) = delete;
    Channel &operator=(const Channel &) = delete;
    ~Channel() { cancel(); }

    // A producer handle. Senders made here keep the channel open until the last is gone.
    ChannelSender<T> sender() const { return ChannelSender<T>(m_state); }

    // Producer operations on the consumer's own handle, for channels filled before returning.
    bool push(T value) const { return m_state->push(std::move(value)); }
    void finish(std::exception_ptr error = nullptr) const
    {
        m_state->end(ChannelTermination::finished, error);
    }

    // Blocks until a value arrives or the channel ends. Returns the next value in order, or
    // nullopt once finished and drained. Rethrows a finishing error once. Throws Cancelled,
    // cancelling the channel, when `stop` is requested.
    std::optional<T> next(std::stop_token stop = {})
    {
        if (!m_state)
            return std::nullopt;
        detail::ChannelState<T> &state = *m_state;
        MutexLock lock(state.mutex);
        while (true) {
            if (stop.stop_requested()) {
                lock.unlock();
                cancel();
                throw Cancelled();
            }
            if (!state.items.empty()) {
                T value = std::move(state.items.front());
                state.items.pop_front();
                return value;
            }
            if (state.ended) {
                if (state.error) {
                    auto error = state.error;
                    state.error = nullptr;
                    std::rethrow_exception(error);
                }
                return std::nullopt;
            }
            state.condition.wait(lock, stop, [&state]() ONDRIX_REQUIRES(state.mutex) {
                return !state.items.empty() || state.ended;
            });
        }
    }

    // The next value when one is waiting, without waiting for one: nullopt when none is
    // buffered, also once the channel has ended (next() then says how it ended).
    std::optional<T> tryNext()
    {
        if (!m_state)
            return std::nullopt;
        detail::ChannelState<T> &state = *m_state;
        MutexLock lock(state.mutex);
        if (state.items.empty())
            return std::nullopt;
        T value = std::move(state.items.front());
        state.items.pop_front();
        return value;
    }

    // Ends the channel from the consumer's side: buffered values are dropped, producers'
    // pushes fail from now on, and the hook learns `cancelled` (unless it already ended).
    void cancel()
    {
        if (m_state)
            m_state->end(ChannelTermination::cancelled, nullptr);
    }

private:
    std::shared_ptr<detail::ChannelState<T>> m_state;
};

} // namespace ondrix
