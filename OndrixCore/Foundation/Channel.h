#pragma once
// An unbounded stream of values from any number of producers to one consumer.
//
// `Channel<T>` is the consumer's end: move-only, read with next(). Destroying it, or a stop
// requested while next() waits, cancels the channel. `ChannelSender<T>` is the producers' end:
// copyable, thread-safe; push() never blocks. When the last sender is destroyed without
// finish(), the channel finishes normally so a consumer never waits forever.
// The termination hook runs exactly once, with the first reason the channel ended for, on the
// thread that ended it and outside every lock.

#include "OndrixCore/Foundation/Error.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>

namespace ondrix {

enum class ChannelTermination { finished, cancelled };

namespace detail {

template <typename T> struct SenderLife;

template <typename T> struct ChannelState
{
    std::weak_ptr<SenderLife<T>> senders; // Guarded by mutex: shared by every sender.
    std::mutex mutex;
    std::condition_variable_any condition;
    std::deque<T> items;                                      // Guarded by mutex.
    bool ended = false;                                       // Guarded by mutex.
    ChannelTermination reason = ChannelTermination::finished; // Guarded by mutex.
    std::exception_ptr error;                                 // Guarded by mutex.
    std::function<void(ChannelTermination)> hook;             // Guarded by mutex.

    // Ends the channel once; later calls do nothing. Runs the hook outside the lock.
    void end(ChannelTermination why, std::exception_ptr failure)
    {
        std::function<void(ChannelTermination)> toRun;
        // Dropped values are destroyed after the lock is released: one of them may own the
        // last sender of this very channel, whose destructor ends the channel again.
        std::deque<T> dropped;
        {
            std::lock_guard lock(mutex);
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
            std::lock_guard lock(mutex);
            if (ended)
                return false;
            items.push_back(std::move(value));
        }
        condition.notify_one();
        return true;
    }

    bool isEnded()
    {
        std::lock_guard lock(mutex);
        return ended;
    }

    void setHook(std::function<void(ChannelTermination)> newHook)
    {
        ChannelTermination why;
        {
            std::lock_guard lock(mutex);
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

private:
    template <typename> friend class Channel;
    explicit ChannelSender(std::shared_ptr<detail::ChannelState<T>> state) : m_state(state)
    {
        std::lock_guard lock(state->mutex);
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

    // Sets the hook run once when the channel ends; runs it at once if it already has.
    void onTermination(std::function<void(ChannelTermination)> hook) const
    {
        m_state->setHook(std::move(hook));
    }

    // Blocks until a value arrives or the channel ends. Returns the next value in order, or
    // nullopt once finished and drained. Rethrows a finishing error once. Throws Cancelled,
    // cancelling the channel, when `stop` is requested.
    std::optional<T> next(std::stop_token stop = {})
    {
        if (!m_state)
            return std::nullopt;
        std::unique_lock lock(m_state->mutex);
        while (true) {
            if (stop.stop_requested()) {
                lock.unlock();
                cancel();
                throw Cancelled();
            }
            if (!m_state->items.empty()) {
                T value = std::move(m_state->items.front());
                m_state->items.pop_front();
                return value;
            }
            if (m_state->ended) {
                if (m_state->error) {
                    auto error = m_state->error;
                    m_state->error = nullptr;
                    std::rethrow_exception(error);
                }
                return std::nullopt;
            }
            m_state->condition.wait(lock, stop,
                                    [this] { return !m_state->items.empty() || m_state->ended; });
        }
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
