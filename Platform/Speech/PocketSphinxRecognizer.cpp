#include "Platform/Speech/PocketSphinxRecognizer.h"

#include "OndrixCore/Foundation/Error.h"
#include "Platform/Speech/SoxrAudioConverter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <pocketsphinx.h>
#include <vector>

namespace ondrix {

// A queued task. However it ends, also when it is dropped unrun, its task is marked over so a
// waiter never waits forever.
struct PocketSphinxRecognizer::Job
{
    Channel<AudioBuffer> sound;
    SpeechResultKind kind = SpeechResultKind::utterances;
    SpeechHandlers handlers;
    std::shared_ptr<RecognitionTask> task;

    Job(Channel<AudioBuffer> s, SpeechResultKind k, SpeechHandlers h,
        std::shared_ptr<RecognitionTask> t)
        : sound(std::move(s)), kind(k), handlers(std::move(h)), task(std::move(t))
    {}
    Job(Job &&) noexcept = default;
    Job &operator=(Job &&) = delete;
    ~Job()
    {
        if (task)
            task->markOver();
    }
};

namespace {

constexpr const char *kGrammarSearch = "grammar";

// Two pieces of recognised text as one: the decoder's words carry no spaces of their own.
std::string joinWords(const std::string &a, const std::string &b)
{
    if (a.empty())
        return b;
    if (b.empty())
        return a;
    return a + " " + b;
}

std::string hypothesis(ps_decoder_t *decoder)
{
    const char *text = ps_get_hyp(decoder, nullptr);
    return text ? std::string(text) : std::string();
}

std::vector<int16_t> toPCM16(const std::vector<float> &samples)
{
    std::vector<int16_t> pcm(samples.size());
    std::transform(samples.begin(), samples.end(), pcm.begin(), [](float sample) {
        const float clamped = std::isfinite(sample) ? std::clamp(sample, -1.0f, 1.0f) : 0.0f;
        return static_cast<int16_t>(std::lround(clamped * 32767.0f));
    });
    return pcm;
}

// Hands one result or error to the task's owner; nothing the owner throws reaches the worker.
void report(const SpeechHandlers &handlers, const SpeechResult &result)
{
    if (!handlers.onResult)
        return;
    try {
        handlers.onResult(result);
    } catch (...) {
    }
}

void reportError(const SpeechHandlers &handlers, const std::string &error)
{
    if (!handlers.onError)
        return;
    try {
        handlers.onError(error);
    } catch (...) {
    }
}

} // namespace

void PocketSphinxRecognizer::DecoderDeleter::operator()(ps_decoder_s *decoder) const
{
    ps_free(decoder);
}

void PocketSphinxRecognizer::ConfigDeleter::operator()(cmd_ln_s *config) const
{
    cmd_ln_free_r(config);
}

PocketSphinxRecognizer::PocketSphinxRecognizer(const ModelFiles &files,
                                               const std::optional<std::string> &grammar)
{
    // The decoder's log goes nowhere: its chatter is of no use to the user and would fill the
    // terminal of whoever started the program. A grammar has few words, so their exits are kept
    // as wide as the search beam itself: at the narrower default, the first word of an utterance
    // that follows another is at times pruned away, and with it the whole utterance.
    if (grammar) {
        m_config.reset(cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", files.acousticModel.c_str(),
                                   "-dict", files.dictionary.c_str(), "-wbeam", "1e-48", "-logfn",
                                   "/dev/null", nullptr));
    } else {
        m_config.reset(cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", files.acousticModel.c_str(),
                                   "-dict", files.dictionary.c_str(), "-lm",
                                   files.languageModel.c_str(), "-logfn", "/dev/null", nullptr));
    }
    if (!m_config)
        throw Error("The speech model in " + files.acousticModel + " could not be set up.");
    m_decoder.reset(ps_init(m_config.get()));
    if (!m_decoder)
        throw Error("The speech model in " + files.acousticModel + " could not be loaded.");
    if (grammar && (ps_set_jsgf_string(m_decoder.get(), kGrammarSearch, grammar->c_str()) < 0 ||
                    ps_set_search(m_decoder.get(), kGrammarSearch) < 0))
        throw Error("The speech grammar could not be read.");
    m_format = AudioFormat{cmd_ln_float32_r(m_config.get(), "-samprate"), 1};
    m_threads.start([this](std::stop_token stop) { work(stop); });
}

// The thread owner, declared last, stops and joins the worker before the decoder goes.
PocketSphinxRecognizer::~PocketSphinxRecognizer() = default;

std::shared_ptr<RecognitionTask> PocketSphinxRecognizer::recognize(Channel<AudioBuffer> sound,
                                                                   SpeechResultKind kind,
                                                                   SpeechHandlers handlers)
{
    auto task = std::make_shared<RecognitionTask>();
    if (!m_jobs.push(Job(std::move(sound), kind, std::move(handlers), task)))
        throw Error("The speech recognizer has stopped.");
    return task;
}

void PocketSphinxRecognizer::work(std::stop_token stop)
{
    try {
        while (std::optional<Job> job = m_jobs.next(stop))
            decode(*job, stop);
    } catch (const Cancelled &) {
        // The recognizer is going away; jobs still queued are dropped, which ends their tasks.
    }
}

void PocketSphinxRecognizer::decode(Job &job, std::stop_token stop)
{
    ps_decoder_t *decoder = m_decoder.get();
    RecognitionTask &task = *job.task;
    // The recognizer going away cancels the running task too.
    std::stop_callback cancelWithRecognizer(stop, [&task] { task.cancel(); });
    const std::stop_token cancelled = task.stopToken();
    const bool perUtterance = job.kind == SpeechResultKind::utterances;

    if (ps_start_utt(decoder) < 0) {
        reportError(job.handlers, "Speech recognition could not start.");
        return;
    }
    std::unique_ptr<AudioConverter> converter;
    bool heardSpeech = false; // the current utterance has had speech
    std::string settled;      // whole sound: the text of the utterances before this one
    std::string lastReported; // the text of the last result, so unchanged guesses stay unsaid

    // Decodes samples in the model's format; false, with the error reported, when the decoder
    // fails.
    auto decodeSamples = [&](const std::vector<float> &samples) {
        if (samples.empty())
            return true;
        const std::vector<int16_t> pcm = toPCM16(samples);
        if (ps_process_raw(decoder, pcm.data(), pcm.size(), FALSE, FALSE) < 0) {
            ps_end_utt(decoder);
            reportError(job.handlers, "Speech recognition failed.");
            return false;
        }
        const bool inSpeech = ps_get_in_speech(decoder);
        heardSpeech = heardSpeech || inSpeech;
        if (heardSpeech && !inSpeech) {
            // A pause after speech: the utterance is over and its text settled.
            ps_end_utt(decoder);
            const std::string text = hypothesis(decoder);
            if (perUtterance) {
                report(job.handlers, SpeechResult{text, true});
                lastReported.clear();
            } else {
                settled = joinWords(settled, text);
                if (settled != lastReported)
                    report(job.handlers, SpeechResult{settled, false});
                lastReported = settled;
            }
            heardSpeech = false;
            if (ps_start_utt(decoder) < 0) {
                reportError(job.handlers, "Speech recognition could not go on.");
                return false;
            }
        } else if (heardSpeech) {
            const std::string guess =
                perUtterance ? hypothesis(decoder) : joinWords(settled, hypothesis(decoder));
            if (guess != lastReported) {
                report(job.handlers, SpeechResult{guess, false});
                lastReported = guess;
            }
        }
        return true;
    };

    try {
        while (std::optional<AudioBuffer> buffer = job.sound.next(cancelled)) {
            if (buffer->frameLength() == 0)
                continue;
            if (buffer->format == m_format) {
                if (!decodeSamples(buffer->channels.front()))
                    return;
                continue;
            }
            AudioBuffer converted;
            try {
                if (!converter || converter->inputFormat() != buffer->format)
                    converter = std::make_unique<SoxrAudioConverter>(buffer->format, m_format);
                const double frames = m_format.sampleRate / buffer->format.sampleRate *
                                          double(buffer->frameLength()) +
                                      1024;
                converted = converter->convert(*buffer, std::size_t(frames));
            } catch (const Error &) {
                continue; // sound that cannot be converted is left out; recognition goes on
            }
            if (converted.frameLength() > 0 && !decodeSamples(converted.channels.front()))
                return;
        }
    } catch (const Cancelled &) {
        // Abandoned: the decoder is left ready for the next task and nothing more is said.
        ps_end_utt(decoder);
        return;
    }
    // The converter's last few milliseconds are often the end of the last word.
    if (converter) {
        AudioBuffer tail;
        try {
            tail = converter->flush();
        } catch (const Error &) {
        }
        if (tail.frameLength() > 0 && !decodeSamples(tail.channels.front()))
            return;
    }

    // The sound has ended: what the last utterance said is final.
    ps_end_utt(decoder);
    const std::string last = heardSpeech ? hypothesis(decoder) : std::string();
    if (perUtterance) {
        if (heardSpeech)
            report(job.handlers, SpeechResult{last, true});
    } else {
        report(job.handlers, SpeechResult{joinWords(settled, last), true});
    }
}

} // namespace ondrix
