/*
 * Runs one dictation as a chain of recognition tasks on a single open microphone. start() gets
 * permission, a model and the microphone ready, then startSegment() gives the recognizer a fresh
 * sound channel. Results come back over the GUI thread to handleResult(), and commitSegment()
 * settles the text and opens the next segment while m_running holds. The capture thread shares
 * only the Request, whose sender is swapped for each segment. The segment timer and stop() both
 * end a segment by finishing its sound.
 */
#include "OndrixApp/Models/Dictation/LegacyDictationEngine.h"

#include "OndrixApp/Models/Dictation/AnalyzerJoin.h"
#include "OndrixApp/Models/Dictation/DictationError.h"
#include "OndrixApp/Models/Dictation/DictationLevel.h"
#include "OndrixApp/Services/WorkerHop.h"
#include "OndrixCore/Foundation/Channel.h"
#include "OndrixCore/Foundation/Mutex.h"

#include <optional>
#include <string>

namespace ondrix {

// Held apart from the engine so that the microphone's tap can refer to it weakly without touching
// engine members. The sender is empty until the first startSegment(), so earlier buffers only
// report a level.
struct LegacyDictationEngine::Request
{
    Mutex mutex;
    std::optional<ChannelSender<AudioBuffer>> sound ONDRIX_GUARDED_BY(mutex);

    std::optional<ChannelSender<AudioBuffer>> current()
    {
        // Returns a copy of the sender, so the lock is released before the caller pushes or
        // finishes.
        MutexLock lock(mutex);
        return sound;
    }
};

std::shared_ptr<LegacyDictationEngine> LegacyDictationEngine::create()
{
    return create(DictationServices::system());
}

std::shared_ptr<LegacyDictationEngine> LegacyDictationEngine::create(DictationServices services)
{
    return std::shared_ptr<LegacyDictationEngine>(new LegacyDictationEngine(std::move(services)));
}

LegacyDictationEngine::LegacyDictationEngine(DictationServices services)
    : m_services(std::move(services)), m_request(std::make_shared<Request>())
{}

LegacyDictationEngine::~LegacyDictationEngine()
{
    if (m_task)
        m_task->cancel();
}

QCoro::Task<> LegacyDictationEngine::start(QString locale, UpdateHandler onUpdate,
                                           LevelHandler onLevel)
{
    const std::shared_ptr<LegacyDictationEngine> self = shared_from_this();
    // Every awaited task is made in a statement of its own: a temporary that lives across a
    // suspension is destroyed twice by this compiler.
    bool granted = true;
    if (m_services.requestSpeechPermission) {
        QCoro::Task<bool> asking = m_services.requestSpeechPermission();
        granted = co_await asking;
    }
    if (!granted)
        throw DictationError::speechDenied();
    if (m_cancelled)
        throw Cancelled();

    const std::shared_ptr<SpeechModels> models = m_services.models;
    std::optional<std::string> found = models->supportedLocale(locale.toStdString());
    if (!found)
        found = models->supportedLocale(models->systemLocale());
    if (!found)
        throw DictationError::unavailable(DictationError::kSpeechRecognizerUnavailable);
    // A model that cannot be loaded is a recognizer that reports itself unavailable. Loading is
    // slow, so a cancel() meanwhile is honoured as it is during the permission prompt.
    const std::string modelLocale = *found;
    std::shared_ptr<SpeechRecognizer> recognizer;
    QCoro::Task<std::shared_ptr<SpeechRecognizer>> loading = onWorkerThread(
        weak_from_this(), [models, modelLocale] { return models->load(modelLocale); });
    try {
        // A load that throws Error leaves the pointer null and so ends in the same exception as a
        // load that returns null.
        recognizer = co_await loading;
    } catch (const Error &) {
    }
    if (!recognizer)
        throw DictationError::unavailable(DictationError::kSpeechRecognizerUnavailable);
    if (m_cancelled)
        throw Cancelled();

    m_recognizer = recognizer;
    m_onUpdate = std::move(onUpdate);
    m_running = true;

    const std::shared_ptr<AudioInput> microphone = m_services.microphone;
    QCoro::Task<double> measuring =
        onWorkerThread(weak_from_this(), [microphone] { return microphone->sampleRate(); });
    const double rate = co_await measuring;
    if (m_cancelled) {
        cancel();
        throw Cancelled();
    }
    // Without an input there is no format to listen in.
    if (!(rate > 0)) {
        // The negated comparison also catches a rate that is not a number. m_running was set
        // before the rate was known and has to be taken back.
        m_running = false;
        throw DictationError::unavailable(DictationError::kNoMicrophoneInput);
    }
    const std::weak_ptr<Request> request = m_request;
    microphone->installTap(
        kBufferFrames, AudioFormat{rate, 1},
        [request, onLevel, engine = weak_from_this()](const AudioBuffer &buffer) {
            const float level = levelOf(buffer);
            if (onLevel)
                postToGuiThread(engine, [onLevel, level] { onLevel(level); });
            if (const std::shared_ptr<Request> shared = request.lock()) {
                if (const auto sound = shared->current())
                    sound->push(buffer);
            }
        });
    QCoro::Task<> opening = onWorkerThread(weak_from_this(), [microphone] { microphone->start(); });
    co_await opening;
    // A cancel() during the await may have stopped the microphone before the worker started it, so
    // it is stopped once more here.
    if (m_cancelled) {
        cancel();
        throw Cancelled();
    }
    startSegment();
}

void LegacyDictationEngine::startSegment()
{
    if (!m_running || !m_recognizer)
        return;
    Channel<AudioBuffer> sound;
    {
        MutexLock lock(m_request->mutex);
        m_request->sound = sound.sender();
    }
    // The handlers run on the recognizer's thread and only pass the news on: the engine is
    // reached, weakly, on the GUI thread.
    const std::weak_ptr<LegacyDictationEngine> engine = weak_from_this();
    SpeechHandlers handlers;
    handlers.onResult = [engine](const SpeechResult &result) {
        postToGuiThread(engine, [result](const std::shared_ptr<LegacyDictationEngine> &alive) {
            alive->handleResult(result);
        });
    };
    handlers.onError = [engine](const std::string &) {
        postToGuiThread(engine, [](const std::shared_ptr<LegacyDictationEngine> &alive) {
            // An error ends the segment as a final result does: the last guess is kept as settled
            // text.
            alive->commitSegment();
        });
    };
    try {
        m_task = m_recognizer->recognize(std::move(sound), SpeechResultKind::wholeSound,
                                         std::move(handlers));
    } catch (const Error &) {
        m_task.reset(); // the recognizer has stopped: no more segments
        return;
    }

    // If the recognizer ends segment 1 after 30 seconds, segment 2 takes number 2; timer 1 wakes
    // at 50 seconds, finds 2 and leaves the younger segment alone. Numbers start at 1, so 0
    // matches no timer.
    m_segmentTimer = ++m_timersMade;
    runSegmentTimer(weak_from_this(), m_segmentTimer, m_services.sleep);
}

// Static, with its arguments copied into the coroutine, so a sleeping timer does not keep the
// engine alive.
QCoro::Task<> LegacyDictationEngine::runSegmentTimer(
    std::weak_ptr<LegacyDictationEngine> engine, std::uint64_t timer,
    std::function<QCoro::Task<>(std::chrono::milliseconds)> sleep)
{
    if (!sleep)
        co_return;
    QCoro::Task<> waiting = sleep(kSegmentLength);
    co_await waiting;
    const std::shared_ptr<LegacyDictationEngine> shared = engine.lock();
    if (shared && shared->m_segmentTimer == timer)
        shared->endAudio();
}

void LegacyDictationEngine::handleResult(const SpeechResult &result)
{
    // Each result covers the whole segment, so it replaces the last guess rather than adding to
    // it.
    m_volatile = QString::fromStdString(result.text);
    // Committed before the update goes out: after "one", a final " two  " is reported as "one two"
    // with an empty volatile text.
    if (result.isFinal)
        commitSegment();
    if (m_onUpdate)
        m_onUpdate(m_finalized, m_volatile);
}

void LegacyDictationEngine::commitSegment()
{
    m_finalized = AnalyzerJoin::join(m_finalized, m_volatile);
    m_volatile.clear();
    m_task.reset();
    if (m_running)
        startSegment();
}

void LegacyDictationEngine::endAudio()
{
    if (const auto sound = m_request->current())
        sound->finish();
}

QCoro::Task<QString> LegacyDictationEngine::stop()
{
    const std::shared_ptr<LegacyDictationEngine> self = shared_from_this();
    // Cleared before the wait, so that a final result arriving during it is committed without
    // opening another segment.
    m_running = false;
    m_segmentTimer = 0;
    m_services.microphone->removeTap();
    m_services.microphone->stop();
    endAudio();
    if (m_services.sleep) {
        QCoro::Task<> settling = m_services.sleep(kSettleTime);
        co_await settling;
    }
    if (m_task)
        m_task->cancel();
    // If the final result came in time, m_volatile is empty by now; otherwise the last guess goes
    // into the text.
    co_return AnalyzerJoin::join(m_finalized, m_volatile);
}

void LegacyDictationEngine::cancel()
{
    // Nothing here clears this flag again, so a start() under way gives up at its next check.
    m_cancelled = true;
    m_running = false;
    m_segmentTimer = 0;
    m_services.microphone->removeTap();
    m_services.microphone->stop();
    if (m_task)
        m_task->cancel();
}

} // namespace ondrix
