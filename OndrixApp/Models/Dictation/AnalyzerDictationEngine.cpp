#include "OndrixApp/Models/Dictation/AnalyzerDictationEngine.h"

#include "OndrixApp/Models/Dictation/AnalyzerJoin.h"
#include "OndrixApp/Models/Dictation/DictationError.h"
#include "OndrixApp/Models/Dictation/DictationLevel.h"
#include "OndrixApp/Services/WorkerHop.h"
#include "OndrixCore/Foundation/Channel.h"
#include "OndrixCore/Foundation/Mutex.h"
#include "Platform/Speech/AudioFileReader.h"

#include <cmath>
#include <optional>
#include <string>

namespace ondrix {

struct AnalyzerDictationEngine::Feeder
{
    Feeder(AudioFormat format, ChannelSender<AudioBuffer> sender, AudioConverterFactory factory)
        : analyzerFormat(format), input(std::move(sender)), makeConverter(std::move(factory))
    {}

    void feed(const AudioBuffer &buffer)
    {
        // A different format than the last buffer's (the user switched microphones) gets a
        // converter of its own.
        if (!converter || converter->inputFormat() != buffer.format) {
            converter.reset();
            try {
                if (makeConverter)
                    converter = makeConverter(buffer.format, analyzerFormat);
            } catch (...) {
            }
            if (!converter)
                return;
        }
        // Room for the buffer at the new rate and whatever the converter held back.
        const double capacity =
            analyzerFormat.sampleRate / buffer.format.sampleRate * double(buffer.frameLength()) +
            1024;
        if (!std::isfinite(capacity) || capacity < 1 || capacity > kMaxCapacity)
            return;
        AudioBuffer converted;
        try {
            converted = converter->convert(buffer, std::size_t(capacity));
        } catch (...) {
            return; // this buffer is lost; dictation goes on with the next
        }
        if (converted.frameLength() > 0)
            input.push(std::move(converted));
    }

    // Hands over what the converter still holds once the sound has ended: the last few
    // milliseconds, often the end of the last word.
    void flush()
    {
        if (!converter)
            return;
        AudioBuffer tail;
        try {
            tail = converter->flush();
        } catch (...) {
        }
        converter.reset();
        if (tail.frameLength() > 0)
            input.push(std::move(tail));
    }

    // Far more than any microphone buffer needs: a bogus rate must not allocate without end.
    static constexpr double kMaxCapacity = 1 << 26;

    const AudioFormat analyzerFormat;
    const ChannelSender<AudioBuffer> input;
    const AudioConverterFactory makeConverter;
    std::unique_ptr<AudioConverter> converter; // Used by the one feeding thread.
};

struct AnalyzerDictationEngine::Results
{
    Mutex lock;
    QString finalized ONDRIX_GUARDED_BY(lock);
    QString volatileText ONDRIX_GUARDED_BY(lock);
};

std::shared_ptr<AnalyzerDictationEngine> AnalyzerDictationEngine::create()
{
    return create(DictationServices::system());
}

std::shared_ptr<AnalyzerDictationEngine> AnalyzerDictationEngine::create(DictationServices services)
{
    return std::shared_ptr<AnalyzerDictationEngine>(
        new AnalyzerDictationEngine(std::move(services)));
}

AnalyzerDictationEngine::AnalyzerDictationEngine(DictationServices services)
    : m_services(std::move(services))
{}

AnalyzerDictationEngine::~AnalyzerDictationEngine()
{
    // Whatever state it is left in, nothing goes on listening or decoding for a dropped engine.
    if (m_resultsTask)
        m_resultsTask->cancel();
}

QCoro::Task<> AnalyzerDictationEngine::prepare(QString locale, UpdateHandler onUpdate)
{
    const std::shared_ptr<AnalyzerDictationEngine> self = shared_from_this();
    const std::shared_ptr<SpeechModels> models = m_services.models;
    const std::string requested = locale.toStdString();
    std::optional<std::string> found = models->supportedLocale(requested);
    if (!found)
        found = models->supportedLocale("en-US");
    if (!found)
        throw DictationError::unavailable(DictationError::kNoSupportedLanguageFor + requested);

    // Loading the model takes the place of installing the transcriber's assets: the slow part.
    // Every awaited task is made in a statement of its own: a temporary that lives across a
    // suspension is destroyed twice by this compiler.
    const std::string modelLocale = *found;
    QCoro::Task<std::shared_ptr<SpeechRecognizer>> loading = onWorkerThread(
        weak_from_this(), [models, modelLocale] { return models->load(modelLocale); });
    std::shared_ptr<SpeechRecognizer> analyzer = co_await loading;

    const AudioFormat format = analyzer->audioFormat();
    if (!(format.sampleRate > 0) || format.channelCount < 1)
        throw DictationError::unavailable(DictationError::kNoCompatibleAudioFormat);

    Channel<AudioBuffer> input;
    m_feeder = std::make_shared<Feeder>(format, input.sender(), m_services.makeConverter);
    m_analyzer = analyzer;
    m_results = std::make_shared<Results>();

    // The recognizer's thread is the results loop. It holds the results weakly and stops
    // reporting once the engine is gone; the texts reach onUpdate on the GUI thread.
    const std::weak_ptr<Results> results = m_results;
    SpeechHandlers handlers;
    handlers.onResult = [results, onUpdate](const SpeechResult &result) {
        const std::shared_ptr<Results> shared = results.lock();
        if (!shared)
            return;
        const QString text = QString::fromStdString(result.text);
        QString finalized;
        QString volatileText;
        {
            MutexLock lock(shared->lock);
            if (result.isFinal) {
                shared->finalized = AnalyzerJoin::join(shared->finalized, text);
                shared->volatileText.clear();
            } else {
                shared->volatileText = text;
            }
            finalized = shared->finalized;
            volatileText = shared->volatileText;
        }
        if (onUpdate)
            postToGuiThread(results, [onUpdate, finalized, volatileText] {
                onUpdate(finalized, volatileText);
            });
    };
    // A failure inside recognition ends the results silently; the text so far stays.
    m_resultsTask = analyzer->recognize(std::move(input), SpeechResultKind::utterances, handlers);
}

QCoro::Task<> AnalyzerDictationEngine::start(QString locale, UpdateHandler onUpdate,
                                             LevelHandler onLevel)
{
    const std::shared_ptr<AnalyzerDictationEngine> self = shared_from_this();
    QCoro::Task<> preparing = prepare(locale, onUpdate);
    co_await preparing;
    if (m_cancelled) {
        cancel();
        throw Cancelled();
    }

    // Asking the sound server and opening the microphone wait on it, so they run on a worker;
    // a cancel() meanwhile still wins and leaves the microphone closed.
    const std::shared_ptr<AudioInput> microphone = m_services.microphone;
    QCoro::Task<double> asking =
        onWorkerThread(weak_from_this(), [microphone] { return microphone->sampleRate(); });
    const double rate = co_await asking;
    if (m_cancelled) {
        cancel();
        throw Cancelled();
    }
    if (!(rate > 0))
        throw DictationError::unavailable(DictationError::kNoMicrophoneInput);

    const std::weak_ptr<Feeder> feeder = m_feeder;
    microphone->installTap(kBufferFrames, AudioFormat{rate, 1},
                           [feeder, onLevel, engine = weak_from_this()](const AudioBuffer &buffer) {
                               const float level = levelOf(buffer);
                               if (onLevel)
                                   postToGuiThread(engine, [onLevel, level] { onLevel(level); });
                               if (const std::shared_ptr<Feeder> shared = feeder.lock())
                                   shared->feed(buffer);
                           });
    QCoro::Task<> opening = onWorkerThread(weak_from_this(), [microphone] { microphone->start(); });
    co_await opening;
    if (m_cancelled) {
        cancel();
        throw Cancelled();
    }
}

QCoro::Task<QString> AnalyzerDictationEngine::stop()
{
    const std::shared_ptr<AnalyzerDictationEngine> self = shared_from_this();
    m_services.microphone->removeTap();
    m_services.microphone->stop();
    QCoro::Task<QString> finishing = finish();
    QString text = co_await finishing;
    co_return text;
}

void AnalyzerDictationEngine::feed(const AudioBuffer &buffer)
{
    if (m_feeder)
        m_feeder->feed(buffer);
}

QCoro::Task<QString> AnalyzerDictationEngine::finish()
{
    const std::shared_ptr<AnalyzerDictationEngine> self = shared_from_this();
    // Feeding is over by now (the microphone is stopped, or the file read), so the converter is
    // free to be emptied here.
    if (m_feeder) {
        m_feeder->flush();
        m_feeder->input.finish();
    }
    // The task is over once the recognizer has decoded the rest of the sound and reported the
    // last utterance.
    if (const std::shared_ptr<RecognitionTask> task = m_resultsTask) {
        QCoro::Task<> waiting = onWorkerThread(weak_from_this(), [task] { task->wait(); });
        co_await waiting;
    }
    if (!m_results)
        co_return QString();
    MutexLock lock(m_results->lock);
    QString text = AnalyzerJoin::join(m_results->finalized, m_results->volatileText);
    lock.unlock();
    co_return text;
}

void AnalyzerDictationEngine::cancel()
{
    m_cancelled = true;
    m_services.microphone->removeTap();
    m_services.microphone->stop();
    if (m_feeder)
        m_feeder->input.finish();
    if (m_resultsTask)
        m_resultsTask->cancel();
}

QCoro::Task<QString> AnalyzerDictationEngine::transcribe(QString file, QString locale)
{
    return transcribe(std::move(file), std::move(locale), DictationServices::system());
}

QCoro::Task<QString> AnalyzerDictationEngine::transcribe(QString file, QString locale,
                                                         DictationServices services)
{
    const std::shared_ptr<AnalyzerDictationEngine> engine = create(std::move(services));
    QCoro::Task<> preparing = engine->prepare(locale, {});
    co_await preparing;
    const std::shared_ptr<Feeder> feeder = engine->m_feeder;
    const std::string path = file.toStdString();
    QCoro::Task<> reading =
        onWorkerThread(std::weak_ptr<AnalyzerDictationEngine>(engine), [feeder, path] {
            AudioFileReader reader(path);
            while (reader.framePosition() < reader.length()) {
                const AudioBuffer buffer = reader.read(kBufferFrames);
                if (buffer.frameLength() == 0)
                    break;
                feeder->feed(buffer);
            }
        });
    co_await reading;
    QCoro::Task<QString> finishing = engine->finish();
    QString text = co_await finishing;
    co_return text;
}

} // namespace ondrix
