#pragma once
// Stand-ins for the speech services the dictation engines use (header only): installed models,
// a recognizer whose results the test scripts, a microphone the test feeds by hand and a sound
// converter that can fail. Each records what was asked of it. Thread-safe where the engines call
// from other threads (the recognizer's tasks run on threads of their own).

#include "OndrixCore/Foundation/Error.h"
#include "OndrixCore/Foundation/Mutex.h"
#include "Platform/Speech/AudioConverter.h"
#include "Platform/Speech/AudioInput.h"
#include "Platform/Speech/SpeechRecognizer.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace ondrix::test {

// A recognizer whose tasks run on threads of their own and say what the test scripts: after
// each buffer whatever `afterBuffer` returns, and when the sound ends the result of `atEnd`.
// Everything each task received is kept.
class FakeRecognizer final : public SpeechRecognizer
{
public:
    using AfterBuffer = std::function<std::vector<SpeechResult>(
        std::size_t task, std::size_t buffer, const AudioBuffer &sound)>;
    using AtEnd = std::function<std::optional<SpeechResult>(std::size_t task)>;

    explicit FakeRecognizer(AudioFormat format = AudioFormat{16000, 1}) : m_format(format) {}
    ~FakeRecognizer() override
    {
        std::vector<std::jthread> threads;
        {
            MutexLock lock(m_mutex);
            threads.swap(m_threads);
        }
        // jthreads ask their tasks to stop and join as they go.
    }

    void script(AfterBuffer afterBuffer, AtEnd atEnd = {})
    {
        MutexLock lock(m_mutex);
        m_afterBuffer = std::move(afterBuffer);
        m_atEnd = std::move(atEnd);
    }

    AudioFormat audioFormat() const override { return m_format; }

    std::shared_ptr<RecognitionTask> recognize(Channel<AudioBuffer> sound, SpeechResultKind kind,
                                               SpeechHandlers handlers) override
    {
        auto task = std::make_shared<RecognitionTask>();
        MutexLock lock(m_mutex);
        const std::size_t index = m_received.size();
        m_received.emplace_back();
        m_kinds.push_back(kind);
        m_threads.emplace_back([this, index, task, sound = std::move(sound),
                                handlers = std::move(handlers)](std::stop_token stop) mutable {
            std::stop_callback cancel(stop, [&task] { task->cancel(); });
            run(index, sound, handlers, *task);
            task->markOver();
        });
        return task;
    }

    std::size_t taskCount() const
    {
        MutexLock lock(m_mutex);
        return m_received.size();
    }

    // The buffers each task received, in order.
    std::vector<std::vector<AudioBuffer>> received() const
    {
        MutexLock lock(m_mutex);
        return m_received;
    }

    std::vector<SpeechResultKind> kinds() const
    {
        MutexLock lock(m_mutex);
        return m_kinds;
    }

private:
    void run(std::size_t index, Channel<AudioBuffer> &sound, const SpeechHandlers &handlers,
             RecognitionTask &task)
    {
        try {
            std::size_t count = 0;
            while (std::optional<AudioBuffer> buffer = sound.next(task.stopToken())) {
                AfterBuffer afterBuffer;
                {
                    MutexLock lock(m_mutex);
                    m_received[index].push_back(*buffer);
                    afterBuffer = m_afterBuffer;
                }
                if (afterBuffer) {
                    for (const SpeechResult &result : afterBuffer(index, count, *buffer))
                        handlers.onResult(result);
                }
                ++count;
            }
        } catch (const Cancelled &) {
            return;
        }
        AtEnd atEnd;
        {
            MutexLock lock(m_mutex);
            atEnd = m_atEnd;
        }
        if (atEnd) {
            if (const std::optional<SpeechResult> last = atEnd(index))
                handlers.onResult(*last);
        }
    }

    const AudioFormat m_format;
    mutable Mutex m_mutex;
    AfterBuffer m_afterBuffer ONDRIX_GUARDED_BY(m_mutex);
    AtEnd m_atEnd ONDRIX_GUARDED_BY(m_mutex);
    std::vector<std::vector<AudioBuffer>> m_received ONDRIX_GUARDED_BY(m_mutex);
    std::vector<SpeechResultKind> m_kinds ONDRIX_GUARDED_BY(m_mutex);
    std::vector<std::jthread> m_threads ONDRIX_GUARDED_BY(m_mutex);
};

// Installed models by identifier; "en_US" and "en-us" name "en-US". Loading can be held up by
// the test (`whileLoading` runs on the loading thread) and always gives the one recognizer.
class FakeSpeechModels final : public SpeechModels
{
public:
    FakeSpeechModels(
        std::vector<std::string> installed, std::string system = "en_US",
        std::shared_ptr<FakeRecognizer> recognizer = std::make_shared<FakeRecognizer>())
        : m_installed(std::move(installed)), m_system(std::move(system)),
          m_recognizer(std::move(recognizer))
    {}

    std::function<void()> whileLoading;
    std::optional<std::string> loadFailure;

    const std::shared_ptr<FakeRecognizer> &recognizer() const { return m_recognizer; }

    std::optional<std::string> supportedLocale(const std::string &locale) override
    {
        for (const std::string &installed : m_installed) {
            if (normalized(installed) == normalized(locale))
                return installed;
        }
        return std::nullopt;
    }

    std::string systemLocale() override { return m_system; }

    std::shared_ptr<SpeechRecognizer> load(const std::string &locale) override
    {
        {
            MutexLock lock(m_mutex);
            m_loaded.push_back(locale);
        }
        if (whileLoading)
            whileLoading();
        if (loadFailure)
            throw Error(*loadFailure);
        return m_recognizer;
    }

    std::vector<std::string> loaded() const
    {
        MutexLock lock(m_mutex);
        return m_loaded;
    }

private:
    static std::string normalized(std::string identifier)
    {
        std::replace(identifier.begin(), identifier.end(), '_', '-');
        std::transform(identifier.begin(), identifier.end(), identifier.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        return identifier;
    }

    const std::vector<std::string> m_installed;
    const std::string m_system;
    const std::shared_ptr<FakeRecognizer> m_recognizer;
    mutable Mutex m_mutex;
    std::vector<std::string> m_loaded ONDRIX_GUARDED_BY(m_mutex);
};

// A microphone at a fixed rate that delivers what the test hands it, on the test's thread, to
// the tap while it runs.
class FakeMicrophone final : public AudioInput
{
public:
    explicit FakeMicrophone(double rate = 48000) : m_rate(rate) {}

    std::optional<std::string> startFailure;

    double sampleRate() override
    {
        MutexLock lock(m_mutex);
        ++m_rateQueries;
        return m_rate;
    }

    void installTap(std::size_t frames, AudioFormat format, Tap tap) override
    {
        MutexLock lock(m_mutex);
        m_tap = std::move(tap);
        m_tapFrames = frames;
        m_tapFormat = format;
    }

    void removeTap() override
    {
        MutexLock lock(m_mutex);
        m_tap = nullptr;
    }

    void start() override
    {
        MutexLock lock(m_mutex);
        ++m_starts;
        if (startFailure)
            throw Error(*startFailure);
        m_running = true;
    }

    void stop() override
    {
        MutexLock lock(m_mutex);
        m_running = false;
    }

    // Hands `buffer` to the tap if the microphone runs; false when nobody listened.
    bool deliver(const AudioBuffer &buffer)
    {
        Tap tap;
        {
            MutexLock lock(m_mutex);
            if (!m_running || !m_tap)
                return false;
            tap = m_tap;
        }
        tap(buffer);
        return true;
    }

    bool isRunning() const
    {
        MutexLock lock(m_mutex);
        return m_running;
    }
    // Whether anything of the microphone was used: its rate asked, a tap set or a start tried.
    bool wasTouched() const
    {
        MutexLock lock(m_mutex);
        return m_rateQueries > 0 || m_tapFrames > 0 || m_starts > 0;
    }
    // How many times start() was called.
    int starts() const
    {
        MutexLock lock(m_mutex);
        return m_starts;
    }
    std::size_t tapFrames() const
    {
        MutexLock lock(m_mutex);
        return m_tapFrames;
    }
    AudioFormat tapFormat() const
    {
        MutexLock lock(m_mutex);
        return m_tapFormat;
    }

private:
    const double m_rate;
    mutable Mutex m_mutex;
    Tap m_tap ONDRIX_GUARDED_BY(m_mutex);
    std::size_t m_tapFrames ONDRIX_GUARDED_BY(m_mutex) = 0;
    AudioFormat m_tapFormat ONDRIX_GUARDED_BY(m_mutex);
    int m_rateQueries ONDRIX_GUARDED_BY(m_mutex) = 0;
    int m_starts ONDRIX_GUARDED_BY(m_mutex) = 0;
    bool m_running ONDRIX_GUARDED_BY(m_mutex) = false;
};

// Converters that resample by holding each output sample at the input's first sample, so a test
// can tell buffers apart by their value. The conversions whose number (from 0, counted over
// every converter made) is in `failing` throw. Keeps the pairs of formats it was asked to convert
// between.
class FakeConverters final
{
public:
    explicit FakeConverters(std::vector<int> failing = {}) : m_failing(std::move(failing)) {}

    AudioConverterFactory factory()
    {
        return [this](const AudioFormat &from, const AudioFormat &to) {
            MutexLock lock(m_mutex);
            m_made.emplace_back(from, to);
            return std::unique_ptr<AudioConverter>(new Converter(*this, from, to));
        };
    }

    std::vector<std::pair<AudioFormat, AudioFormat>> made() const
    {
        MutexLock lock(m_mutex);
        return m_made;
    }

private:
    class Converter final : public AudioConverter
    {
    public:
        Converter(FakeConverters &owner, AudioFormat from, AudioFormat to)
            : m_owner(owner), m_from(from), m_to(to)
        {}
        AudioFormat inputFormat() const override { return m_from; }
        AudioBuffer convert(const AudioBuffer &input, std::size_t capacity) override
        {
            if (m_owner.nextFails())
                throw Error("conversion failed");
            const auto frames =
                std::min(capacity, std::size_t(std::lround(double(input.frameLength()) *
                                                           m_to.sampleRate / m_from.sampleRate)));
            const float value = input.frameLength() ? input.channels.front().front() : 0.0f;
            return AudioBuffer::mono(m_to.sampleRate, std::vector<float>(frames, value));
        }
        AudioBuffer flush() override { return AudioBuffer::mono(m_to.sampleRate, {}); }

    private:
        FakeConverters &m_owner;
        AudioFormat m_from;
        AudioFormat m_to;
    };

    bool nextFails()
    {
        MutexLock lock(m_mutex);
        const int number = m_conversions++;
        return std::find(m_failing.begin(), m_failing.end(), number) != m_failing.end();
    }

    const std::vector<int> m_failing;
    mutable Mutex m_mutex;
    std::vector<std::pair<AudioFormat, AudioFormat>> m_made ONDRIX_GUARDED_BY(m_mutex);
    int m_conversions ONDRIX_GUARDED_BY(m_mutex) = 0;
};

// A buffer of `frames` frames at `rate`, every sample `value`.
inline AudioBuffer constantBuffer(double rate, float value, std::size_t frames = 4096)
{
    return AudioBuffer::mono(rate, std::vector<float>(frames, value));
}

} // namespace ondrix::test
