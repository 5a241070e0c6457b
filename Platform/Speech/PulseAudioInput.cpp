#include "Platform/Speech/PulseAudioInput.h"

#include "OndrixCore/Foundation/Error.h"
#include "OndrixCore/Foundation/ThreadOwner.h"

#include <condition_variable>
#include <cstring>
#include <optional>
#include <pulse/pulseaudio.h>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace ondrix {
namespace {

constexpr const char *kClientName = "Ondrix";

// One main loop with a context connected on it, for as long as the object lives. Single thread.
class Connection final
{
public:
    Connection() : m_loop(pa_mainloop_new())
    {
        if (m_loop)
            m_context = pa_context_new(pa_mainloop_get_api(m_loop), kClientName);
    }
    ~Connection()
    {
        if (m_context) {
            pa_context_disconnect(m_context);
            pa_context_unref(m_context);
        }
        if (m_loop)
            pa_mainloop_free(m_loop);
    }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    pa_mainloop *loop() const { return m_loop; }
    pa_context *context() const { return m_context; }

    std::string lastError() const
    {
        return m_context ? pa_strerror(pa_context_errno(m_context)) : "out of memory";
    }

    // Connects to the user's server, never starting one. Returns false when there is none, or
    // when `stop` was requested first.
    bool connect(std::stop_token stop = {})
    {
        if (!m_context ||
            pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            return false;
        return iterateUntil(stop, [this] {
            const pa_context_state_t state = pa_context_get_state(m_context);
            if (state == PA_CONTEXT_READY)
                return std::optional<bool>(true);
            if (!PA_CONTEXT_IS_GOOD(state))
                return std::optional<bool>(false);
            return std::optional<bool>();
        });
    }

    // Runs the loop until `decided` gives an answer; false when the loop fails or `stop` comes.
    template <typename Decide> bool iterateUntil(std::stop_token stop, Decide decided)
    {
        while (!stop.stop_requested()) {
            if (const std::optional<bool> answer = decided())
                return *answer;
            if (pa_mainloop_iterate(m_loop, 1, nullptr) < 0)
                return false;
        }
        return false;
    }

    // Waits for a query to be answered.
    bool finish(pa_operation *operation)
    {
        if (!operation)
            return false;
        const bool done = iterateUntil({}, [this, operation] {
            if (pa_operation_get_state(operation) != PA_OPERATION_RUNNING)
                return std::optional<bool>(true);
            if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context)))
                return std::optional<bool>(false);
            return std::optional<bool>();
        });
        pa_operation_unref(operation);
        return done;
    }

private:
    pa_mainloop *m_loop = nullptr;
    pa_context *m_context = nullptr;
};

} // namespace

// One open recording: a thread with its own main loop, context and record stream. It reports
// once whether the stream opened, then delivers blocks until it is closed.
class PulseAudioInput::Capture final
{
public:
    Capture(std::size_t frames, AudioFormat format, std::shared_ptr<TapSlot> tapSlot)
        : m_frames(frames), m_format(format), m_tapSlot(std::move(tapSlot))
    {
        m_threads.start([this](std::stop_token stop) { run(stop); });
    }

    ~Capture() { close(); }

    // Blocks until the stream is open (nullopt), failed (the reason) or was closed before it
    // opened (nullopt as well: nothing to report to the one who opened it).
    std::optional<std::string> waitUntilOpen()
    {
        MutexLock lock(m_mutex);
        m_changed.wait(lock,
                       [this]() ONDRIX_REQUIRES(m_mutex) { return m_phase != Phase::opening; });
        if (m_phase == Phase::failed)
            return m_failure;
        return std::nullopt;
    }

    // Ends the recording and waits until the server has let go of the stream, also when
    // another call is closing it at the same time.
    void close() { m_threads.stopAll(); }

private:
    enum class Phase { opening, open, failed, closed };

    void settle(Phase phase, std::string failure = {})
    {
        {
            MutexLock lock(m_mutex);
            if (m_phase != Phase::opening)
                return;
            m_phase = phase;
            m_failure = std::move(failure);
        }
        m_changed.notify_all();
    }

    void run(std::stop_token stop)
    {
        {
            Connection connection;
            if (connection.loop()) {
                pa_mainloop *loop = connection.loop();
                std::stop_callback wake(stop, [loop] { pa_mainloop_wakeup(loop); });
                record(connection, stop);
            } else {
                settle(Phase::failed, "out of memory");
            }
        }
        settle(Phase::closed);
    }

    void record(Connection &connection, std::stop_token stop)
    {
        if (!connection.connect(stop)) {
            settle(stop.stop_requested() ? Phase::closed : Phase::failed,
                   "no sound server (" + connection.lastError() + ")");
            return;
        }
        // The rate is checked before it becomes an integer: converting a double out of range
        // is undefined.
        const double rate = m_format.sampleRate;
        const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE,
                                  rate >= 1 && rate <= PA_RATE_MAX ? uint32_t(rate) : 0u, 1};
        if (!pa_sample_spec_valid(&spec)) {
            settle(Phase::failed, "no usable sample rate");
            return;
        }
        pa_stream *stream = pa_stream_new(connection.context(), "Dictation", &spec, nullptr);
        if (!stream) {
            settle(Phase::failed, connection.lastError());
            return;
        }
        pa_stream_set_read_callback(stream, &Capture::onReadable, this);
        // Fragments of one block each, so blocks come as soon as they are full.
        pa_buffer_attr attributes;
        std::memset(&attributes, 0xff, sizeof attributes);
        attributes.fragsize = uint32_t(m_frames * sizeof(float));
        const bool open =
            pa_stream_connect_record(stream, nullptr, &attributes, PA_STREAM_ADJUST_LATENCY) >= 0 &&
            connection.iterateUntil(stop, [stream] {
                const pa_stream_state_t state = pa_stream_get_state(stream);
                if (state == PA_STREAM_READY)
                    return std::optional<bool>(true);
                if (!PA_STREAM_IS_GOOD(state))
                    return std::optional<bool>(false);
                return std::optional<bool>();
            });
        if (open) {
            settle(Phase::open);
            connection.iterateUntil(stop, [stream] {
                return PA_STREAM_IS_GOOD(pa_stream_get_state(stream)) ? std::optional<bool>()
                                                                      : std::optional<bool>(false);
            });
        } else {
            settle(stop.stop_requested() ? Phase::closed : Phase::failed, connection.lastError());
        }
        // Closing waits for the server's answer, so the stream is gone from the server when
        // close() returns.
        pa_stream_set_read_callback(stream, nullptr, nullptr);
        if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream)) && pa_stream_disconnect(stream) >= 0) {
            connection.iterateUntil({}, [stream, &connection] {
                if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream)) ||
                    !PA_CONTEXT_IS_GOOD(pa_context_get_state(connection.context())))
                    return std::optional<bool>(true);
                return std::optional<bool>();
            });
        }
        pa_stream_unref(stream);
    }

    static void onReadable(pa_stream *stream, size_t, void *userData)
    {
        static_cast<Capture *>(userData)->read(stream);
    }

    void read(pa_stream *stream)
    {
        while (pa_stream_readable_size(stream) > 0) {
            const void *data = nullptr;
            size_t bytes = 0;
            if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0)
                break;
            // No data with a size is a hole in the recording: nothing to keep.
            if (data) {
                const auto *samples = static_cast<const float *>(data);
                m_pending.insert(m_pending.end(), samples, samples + bytes / sizeof(float));
            }
            pa_stream_drop(stream);
        }
        while (m_pending.size() >= m_frames) {
            std::vector<float> block(m_pending.begin(), m_pending.begin() + long(m_frames));
            m_pending.erase(m_pending.begin(), m_pending.begin() + long(m_frames));
            deliver(AudioBuffer::mono(m_format.sampleRate, std::move(block)));
        }
    }

    void deliver(const AudioBuffer &buffer)
    {
        std::shared_ptr<const Tap> tap;
        {
            MutexLock lock(m_tapSlot->mutex);
            tap = m_tapSlot->tap;
        }
        if (!tap || !*tap)
            return;
        try {
            (*tap)(buffer);
        } catch (...) {
            // Nothing a tap throws may end the capture thread.
        }
    }

    const std::size_t m_frames;
    const AudioFormat m_format;
    const std::shared_ptr<TapSlot> m_tapSlot;
    std::vector<float> m_pending; // Used only on the capture thread.

    Mutex m_mutex;
    std::condition_variable_any m_changed;
    Phase m_phase ONDRIX_GUARDED_BY(m_mutex) = Phase::opening;
    std::string m_failure ONDRIX_GUARDED_BY(m_mutex);

    ThreadOwner m_threads; // last: stops and joins before the rest goes
};

PulseAudioInput::PulseAudioInput() = default;

PulseAudioInput::~PulseAudioInput()
{
    stop();
}

double PulseAudioInput::sampleRate()
{
    Connection connection;
    if (!connection.loop() || !connection.connect())
        return 0;
    struct Answer
    {
        std::string source;
        double rate = 0;
    } answer;
    const bool knowsDefault = connection.finish(pa_context_get_server_info(
        connection.context(),
        [](pa_context *, const pa_server_info *info, void *userData) {
            if (info && info->default_source_name)
                static_cast<Answer *>(userData)->source = info->default_source_name;
        },
        &answer));
    if (!knowsDefault || answer.source.empty())
        return 0;
    connection.finish(pa_context_get_source_info_by_name(
        connection.context(), answer.source.c_str(),
        [](pa_context *, const pa_source_info *info, int, void *userData) {
            if (info)
                static_cast<Answer *>(userData)->rate = info->sample_spec.rate;
        },
        &answer));
    return answer.rate;
}

void PulseAudioInput::installTap(std::size_t frames, AudioFormat format, Tap tap)
{
    {
        MutexLock lock(m_mutex);
        m_frames = frames > 0 ? frames : 1;
        m_format = format;
    }
    std::shared_ptr<const Tap> replaced = std::make_shared<const Tap>(std::move(tap));
    MutexLock lock(m_tapSlot->mutex);
    m_tapSlot->tap.swap(replaced);
}

void PulseAudioInput::removeTap()
{
    std::shared_ptr<const Tap> gone;
    MutexLock lock(m_tapSlot->mutex);
    gone = std::exchange(m_tapSlot->tap, nullptr);
}

void PulseAudioInput::start()
{
    std::shared_ptr<Capture> capture;
    {
        MutexLock lock(m_mutex);
        if (m_capture)
            return;
        capture = std::make_shared<Capture>(m_frames, m_format, m_tapSlot);
        m_capture = capture;
    }
    if (const std::optional<std::string> failure = capture->waitUntilOpen()) {
        {
            MutexLock lock(m_mutex);
            if (m_capture == capture)
                m_capture.reset();
        }
        capture->close();
        throw Error("The microphone could not be opened: " + *failure + ".");
    }
}

void PulseAudioInput::stop()
{
    std::shared_ptr<Capture> capture;
    {
        MutexLock lock(m_mutex);
        capture = std::exchange(m_capture, nullptr);
    }
    if (capture)
        capture->close();
}

} // namespace ondrix
