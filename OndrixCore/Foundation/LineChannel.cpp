#include "OndrixCore/Foundation/LineChannel.h"

#include "OndrixCore/Foundation/UTF8.h"

#include <cassert>
#include <cstring>
#include <simdjson.h>
#include <utility>

namespace ondrix {

namespace {

// Emptied batches kept for the producer to fill again: enough that a reader and a producer
// passing batches back and forth allocate nothing, few enough to hold little memory.
constexpr size_t kSpareBatches = 4;

} // namespace

// ---- LineBatch ---------------------------------------------------------------------------

void LineBatch::append(std::string_view line)
{
    m_lines.push_back({m_text.size(), line.size()});
    m_text.append(line);
}

void LineBatch::clear()
{
    m_text.clear();
    m_lines.clear();
}

// ---- LineSplitter ------------------------------------------------------------------------

void LineSplitter::append(std::string_view bytes)
{
    size_t from = m_buffer.size(); // the bytes held before hold no LF
    m_buffer.append(bytes);
    const char *data = m_buffer.data();
    while (const void *found = std::memchr(data + from, '\n', m_buffer.size() - from)) {
        const size_t end = static_cast<size_t>(static_cast<const char *>(found) - data);
        size_t length = end - m_completeEnd;
        if (length > 0 && data[end - 1] == '\r')
            --length; // CR LF: the CR goes with the terminator
        m_lines.push_back({m_completeEnd, length});
        m_completeEnd = end + 1;
        from = end + 1;
    }
}

void LineSplitter::take(LineBatch &batch)
{
    batch.clear();
    if (m_lines.empty())
        return;
    // The complete lines leave in the buffer they were read into; the unfinished one moves to
    // the batch's old memory, which becomes the buffer.
    std::swap(batch.m_text, m_buffer);
    m_buffer.assign(batch.m_text, m_completeEnd);
    batch.m_text.resize(m_completeEnd);
    std::swap(batch.m_lines, m_lines);
    m_completeEnd = 0;

    // A line boundary never falls inside a well-formed character, so when all the bytes are
    // well-formed every line is; the per-line decoding is needed only when they are not. CR is
    // a character of its own, so decoding a line with or without its CR gives the same text.
    if (simdjson::validate_utf8(batch.m_text.data(), batch.m_text.size()))
        return;
    LineBatch decoded;
    for (const LineBatch::Span &span : batch.m_lines)
        decoded.append(
            decodeUTF8Lossy(std::string_view(batch.m_text).substr(span.offset, span.length)));
    std::swap(batch, decoded);
}

void LineSplitter::finish(LineBatch &batch)
{
    take(batch);
    if (!m_buffer.empty())
        batch.append(decodeUTF8Lossy(m_buffer));
    m_buffer.clear();
}

// ---- the shared state ---------------------------------------------------------------------

namespace detail {

void LineChannelState::end(ChannelTermination why, std::exception_ptr failure)
{
    std::function<void(ChannelTermination)> hook;
    std::deque<LineBatch> dropped; // freed outside the lock
    {
        MutexLock lock(mutex);
        if (ended)
            return;
        ended = true;
        reason = why;
        error = failure;
        if (why == ChannelTermination::cancelled) {
            dropped.swap(batches);
            bufferedBytes = 0;
            bufferedHint.store(0, std::memory_order_relaxed);
            spares.clear();
        }
        hook = std::move(terminationHook);
        terminationHook = nullptr;
        resumeHook = nullptr;
    }
    condition.notify_all();
    if (hook)
        hook(why);
}

bool LineChannelState::push(LineBatch batch)
{
    if (batch.empty())
        return true;
    {
        MutexLock lock(mutex);
        if (ended)
            return false;
        bufferedBytes += batch.byteCount();
        bufferedHint.store(bufferedBytes, std::memory_order_relaxed);
        batches.push_back(std::move(batch));
    }
    condition.notify_one();
    return true;
}

} // namespace detail

// ---- LineSender ---------------------------------------------------------------------------

LineSender::LineSender(std::shared_ptr<detail::LineChannelState> state) : m_state(std::move(state))
{
    MutexLock lock(m_state->mutex);
    m_life = m_state->senders.lock();
    if (!m_life) {
        m_life = std::make_shared<detail::LineSenderLife>(m_state);
        m_state->senders = m_life;
    }
}

bool LineSender::holdBack() const
{
    {
        MutexLock lock(m_state->mutex);
        if (m_state->ended || m_state->bufferedBytes < LineChannel::kBufferedBytesLimit)
            return false;
        m_state->held = true;
    }
    m_state->condition.notify_all(); // for waitUntilHeld()
    return true;
}

LineBatch LineSender::spareBatch() const
{
    MutexLock lock(m_state->mutex);
    if (m_state->spares.empty())
        return {};
    LineBatch batch = std::move(m_state->spares.back());
    m_state->spares.pop_back();
    return batch;
}

void LineSender::onTermination(std::function<void(ChannelTermination)> hook) const
{
    ChannelTermination why;
    {
        MutexLock lock(m_state->mutex);
        // A second hook would silently disable the first, which is how the producer stops when
        // its reader goes away.
        assert(!m_state->terminationHookSet && "a channel's termination hook may be set only once");
        if (m_state->terminationHookSet)
            return;
        m_state->terminationHookSet = true;
        if (!m_state->ended) {
            m_state->terminationHook = std::move(hook);
            return;
        }
        why = m_state->reason;
    }
    if (hook) // already over: the hook still learns how it ended
        hook(why);
}

void LineSender::onResume(std::function<void()> hook) const
{
    MutexLock lock(m_state->mutex);
    if (!m_state->ended)
        m_state->resumeHook = std::move(hook);
}

// ---- LineChannel --------------------------------------------------------------------------

LineChannel::LineChannel() : m_state(std::make_shared<detail::LineChannelState>()) {}

LineChannel::LineChannel(LineChannel &&other) noexcept
    : m_state(std::move(other.m_state)), m_current(std::move(other.m_current)),
      m_index(std::exchange(other.m_index, 0))
{}

LineChannel &LineChannel::operator=(LineChannel &&other) noexcept
{
    if (this != &other) {
        cancel();
        m_state = std::move(other.m_state);
        m_current = std::move(other.m_current);
        m_index = std::exchange(other.m_index, 0);
    }
    return *this;
}

LineSender LineChannel::sender() const
{
    return LineSender(m_state);
}

void LineChannel::push(std::string line) const
{
    LineBatch batch;
    batch.append(line);
    m_state->push(std::move(batch));
}

void LineChannel::finish(std::exception_ptr error) const
{
    m_state->end(ChannelTermination::finished, error);
}

void LineChannel::cancel()
{
    if (m_state)
        m_state->end(ChannelTermination::cancelled, nullptr);
    m_current.clear();
    m_index = 0;
}

std::optional<std::string_view> LineChannel::nextLine(std::stop_token stop)
{
    if (m_index >= m_current.size() && !takeBatch(stop))
        return std::nullopt;
    return m_current[m_index++];
}

std::optional<std::string> LineChannel::next(std::stop_token stop)
{
    if (std::optional<std::string_view> line = nextLine(stop))
        return std::string(*line);
    return std::nullopt;
}

bool LineChannel::takeBatch(std::stop_token stop)
{
    if (!m_state)
        return false;
    detail::LineChannelState &state = *m_state;
    std::function<void()> resume;
    {
        MutexLock lock(state.mutex);
        // A batch grown far beyond the usual size (one long line) gives its memory back.
        if (!m_current.empty() && state.spares.size() < kSpareBatches && !state.ended &&
            m_current.byteCount() <= 4 * kBatchBytes) {
            m_current.clear();
            state.spares.push_back(std::move(m_current));
        }
        m_current = LineBatch();
        m_index = 0;
        while (true) {
            if (stop.stop_requested()) {
                lock.unlock();
                cancel();
                throw Cancelled();
            }
            if (!state.batches.empty())
                break;
            if (state.ended) {
                if (state.error)
                    std::rethrow_exception(std::exchange(state.error, nullptr));
                return false;
            }
            state.condition.wait(lock, stop, [&]() ONDRIX_REQUIRES(state.mutex) {
                return !state.batches.empty() || state.ended;
            });
        }
        m_current = std::move(state.batches.front());
        state.batches.pop_front();
        state.bufferedBytes -= m_current.byteCount();
        state.bufferedHint.store(state.bufferedBytes, std::memory_order_relaxed);
        // Hysteresis: the producer goes on once half the bound is free, not at every batch.
        if (state.held && state.bufferedBytes <= kBufferedBytesLimit / 2) {
            state.held = false;
            resume = state.resumeHook;
        }
    }
    if (resume)
        resume();
    return true;
}

size_t LineChannel::bufferedBytes() const
{
    if (!m_state) // moved from
        return 0;
    MutexLock lock(m_state->mutex);
    return m_state->bufferedBytes;
}

bool LineChannel::waitUntilHeld(std::stop_token stop)
{
    if (!m_state) // moved from
        return false;
    MutexLock lock(m_state->mutex);
    m_state->condition.wait(lock, stop, [&]() ONDRIX_REQUIRES(m_state->mutex) {
        return m_state->held || m_state->ended;
    });
    if (stop.stop_requested() && !m_state->held && !m_state->ended) {
        lock.unlock();
        cancel();
        throw Cancelled();
    }
    return m_state->held;
}

} // namespace ondrix
