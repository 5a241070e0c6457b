#pragma once
// The lines of one streamed HTTP body on their way from the transport's I/O thread to the one
// thread that reads them.
//
// Lines cross in batches, every line of one network read at once, so a reply of many short
// lines costs one lock and one wake-up per read rather than per line. What is buffered is
// bounded: once the batches not yet taken by the reader hold kBufferedBytesLimit bytes, the
// producer is told to hold back (the transport then pauses the network read), and it is asked to
// go on once the reader has taken half of that. A slow reader slows the network read instead of
// growing memory.
//
// LineChannel is the reader's end: move-only, used by one thread at a time. Destroying it,
// cancel(), or a stop requested while next() waits cancels the channel. LineSender is the
// producer's end: copyable, thread-safe, never blocks. When the last sender goes away without
// finish(), the channel finishes normally, so a reader never waits forever. The termination hook
// and the resume hook run outside every lock.

#include "OndrixCore/Foundation/Channel.h"
#include "OndrixCore/Foundation/Mutex.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace ondrix {

// Lines packed into one buffer, each without its terminator. A plain value.
class LineBatch
{
public:
    size_t size() const { return m_lines.size(); }
    bool empty() const { return m_lines.empty(); }
    std::string_view operator[](size_t index) const
    {
        return std::string_view(m_text).substr(m_lines[index].offset, m_lines[index].length);
    }
    // The bytes the batch holds, counted against the buffer bound.
    size_t byteCount() const { return m_text.size(); }

    // Appends one line as it is.
    void append(std::string_view line);
    // Empties the batch, keeping its memory for the next use.
    void clear();

private:
    friend class LineSplitter;
    struct Span
    {
        size_t offset;
        size_t length;
    };

    std::string m_text; // the lines' bytes; bytes between the lines are not part of any line
    std::vector<Span> m_lines;
};

// Splits body bytes into lines on LF alone, for the producer. A line ended by CR LF loses its
// CR; each line is decoded as UTF-8 with every ill-formed sequence replaced by U+FFFD, and only
// once it is whole, so a character whose bytes arrive in different reads stays intact. Confined
// to one thread.
class LineSplitter
{
public:
    // Adds body bytes; the lines they complete wait for take().
    void append(std::string_view bytes);
    // Whether complete lines wait to be taken.
    bool hasLines() const { return !m_lines.empty(); }
    // Every byte held, the unfinished line's included.
    size_t byteCount() const { return m_buffer.size(); }
    // Moves the complete lines into `batch`, which is cleared first (its memory is reused by the
    // splitter). The unfinished line stays.
    void take(LineBatch &batch);
    // The end of the body: take(), then the unfinished last line, if any, is added unchanged
    // (a carriage return at its end stays).
    void finish(LineBatch &batch);

private:
    std::string m_buffer;     // complete lines, then the unfinished one
    size_t m_completeEnd = 0; // where the unfinished line starts
    std::vector<LineBatch::Span> m_lines;
};

namespace detail {

struct LineSenderLife;

struct LineChannelState
{
    Mutex mutex;
    std::condition_variable_any condition;
    std::deque<LineBatch> batches ONDRIX_GUARDED_BY(mutex);
    // The bytes of `batches`.
    size_t bufferedBytes ONDRIX_GUARDED_BY(mutex) = 0;
    // bufferedBytes as last written, for the producer's quick look without the lock.
    std::atomic<size_t> bufferedHint{0};
    // Emptied batches, memory to reuse.
    std::vector<LineBatch> spares ONDRIX_GUARDED_BY(mutex);
    // The producer was told to hold back.
    bool held ONDRIX_GUARDED_BY(mutex) = false;
    bool ended ONDRIX_GUARDED_BY(mutex) = false;
    ChannelTermination reason ONDRIX_GUARDED_BY(mutex) = ChannelTermination::finished;
    std::exception_ptr error ONDRIX_GUARDED_BY(mutex);
    std::function<void(ChannelTermination)> terminationHook ONDRIX_GUARDED_BY(mutex);
    bool terminationHookSet ONDRIX_GUARDED_BY(mutex) = false;
    std::function<void()> resumeHook ONDRIX_GUARDED_BY(mutex);
    std::weak_ptr<LineSenderLife> senders ONDRIX_GUARDED_BY(mutex);

    void end(ChannelTermination why, std::exception_ptr failure);
    bool push(LineBatch batch);
};

// Finishes the channel when the last copy of a sender goes away.
struct LineSenderLife
{
    std::shared_ptr<LineChannelState> state;
    ~LineSenderLife() { state->end(ChannelTermination::finished, nullptr); }
};

} // namespace detail

class LineSender
{
public:
    // Hands over a batch of lines. Returns false, dropping them, once the channel has ended.
    bool push(LineBatch batch) const { return m_state->push(std::move(batch)); }

    // Whether the producer must hold back: true when the lines not yet taken hold
    // kBufferedBytesLimit bytes or more. From then on the producer sends nothing until the
    // resume hook runs. False once the channel has ended.
    bool holdBack() const;

    // The bytes not yet taken by the reader, as of a moment ago: a quick look without the lock,
    // to learn whether holdBack() is worth asking.
    size_t bufferedBytesHint() const
    {
        return m_state->bufferedHint.load(std::memory_order_relaxed);
    }

    // An empty batch, with memory of one the reader has finished with when there is one.
    LineBatch spareBatch() const;

    // Ends the channel normally, or with `error`, which the reader's next() rethrows once.
    void finish(std::exception_ptr error = nullptr) const
    {
        m_state->end(ChannelTermination::finished, error);
    }

    // Sets the hook run once when the channel ends (finished, or cancelled by the reader); runs
    // it at once if it already has. Set once, by the producer that started the channel: a second
    // call is a programming error (asserts in Debug; in other builds the first hook stays).
    void onTermination(std::function<void(ChannelTermination)> hook) const;

    // Sets the hook run, on the reader's thread, when a producer that was held back may go on.
    void onResume(std::function<void()> hook) const;

private:
    friend class LineChannel;
    explicit LineSender(std::shared_ptr<detail::LineChannelState> state);

    std::shared_ptr<detail::LineChannelState> m_state;
    std::shared_ptr<detail::LineSenderLife> m_life;
};

class LineChannel
{
public:
    // What the batches not yet taken may hold before the producer is held back.
    static constexpr size_t kBufferedBytesLimit = size_t(64) << 10;
    // About what one batch holds: a producer hands its lines over at the latest when this much
    // has come in (a network read is 16 KiB), so the reader can start early and batch memory
    // stays small.
    static constexpr size_t kBatchBytes = size_t(16) << 10;

    LineChannel();
    LineChannel(LineChannel &&other) noexcept;
    LineChannel &operator=(LineChannel &&other) noexcept;
    LineChannel(const LineChannel &) = delete;
    LineChannel &operator=(const LineChannel &) = delete;
    ~LineChannel() { cancel(); }

    // The producer's end. Senders made here keep the channel open until the last is gone.
    LineSender sender() const;

    // Producer operations on the reader's own handle, for streams filled before returning.
    void push(std::string line) const;
    void finish(std::exception_ptr error = nullptr) const;

    // Blocks until a line arrives or the channel ends. Returns the next line, valid until the
    // next call on this channel, or nullopt once finished and drained. Rethrows a finishing
    // error once. Throws Cancelled, cancelling the channel, when `stop` is requested.
    std::optional<std::string_view> nextLine(std::stop_token stop = {});
    // nextLine(), as a string of its own.
    std::optional<std::string> next(std::stop_token stop = {});

    // Ends the channel from the reader's side: buffered lines are dropped, pushes fail from now
    // on, and the termination hook learns `cancelled` (unless the channel had already ended).
    void cancel();

    // The bytes of the batches not yet taken by the reader.
    size_t bufferedBytes() const;
    // Blocks until the producer has been told to hold back (true) or the channel has ended
    // (false). Readers never need it; it shows the bound at work. Throws Cancelled, cancelling
    // the channel, when `stop` is requested.
    bool waitUntilHeld(std::stop_token stop = {});

private:
    // Takes the next batch into m_current; false once the channel has ended and is drained.
    bool takeBatch(std::stop_token stop);

    std::shared_ptr<detail::LineChannelState> m_state;
    LineBatch m_current; // the batch being read
    size_t m_index = 0;  // the next line of m_current
};

} // namespace ondrix
