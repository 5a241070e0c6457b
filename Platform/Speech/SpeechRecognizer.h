#pragma once
// On-device speech recognition, the way the dictation engines use it: a set of installed models
// (one per language), a recognizer loaded from one of them, and recognition tasks that turn a
// stream of sound into text results while the sound still arrives.
//
// Thread-safety: SpeechModels and SpeechRecognizer are thread-safe. A recognizer runs its tasks
// one after another and calls their handlers on its own thread.

#include "OndrixCore/Foundation/Channel.h"
#include "Platform/Speech/AudioBuffer.h"
#include "Platform/Speech/RecognitionTask.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ondrix {

struct SpeechResult
{
    std::string text;
    // A final result is settled: nothing later replaces it. Other results are guesses that the
    // next result replaces.
    bool isFinal = false;

    friend bool operator==(const SpeechResult &, const SpeechResult &) = default;
};

// What a task reports as text.
enum class SpeechResultKind {
    // Each utterance on its own: guesses at the current utterance, then its final text when the
    // speaker pauses (speech followed by silence) or the sound ends. Each final result stands
    // for one utterance, later ones come after it.
    utterances,
    // The whole task's sound as one text: each result holds everything recognised so far, and
    // the one final result, when the sound ends, holds the task's whole text.
    wholeSound,
};

struct SpeechHandlers
{
    // Every result, in order, on the recognizer's thread.
    std::function<void(const SpeechResult &result)> onResult;
    // At most once, on the recognizer's thread, when recognition failed; no result follows.
    std::function<void(const std::string &error)> onError;
};

class SpeechRecognizer
{
public:
    virtual ~SpeechRecognizer() = default;

    // The format the recognizer decodes; buffers in any other format are converted first.
    virtual AudioFormat audioFormat() const = 0;

    // Starts recognising `sound` once the tasks queued before it are over, and returns at once.
    // The task ends when the sound has finished and its last result is out, when it fails, or
    // when it is cancelled (no results after that). Throws Error when it cannot be started.
    virtual std::shared_ptr<RecognitionTask>
    recognize(Channel<AudioBuffer> sound, SpeechResultKind kind, SpeechHandlers handlers) = 0;
};

class SpeechModels
{
public:
    virtual ~SpeechModels() = default;

    // The identifier of the installed model for `locale` ("en_US" and "en-US" name the same
    // language), or nullopt when no installed model speaks it.
    virtual std::optional<std::string> supportedLocale(const std::string &locale) = 0;

    // The identifier of the user's language setting, as the environment gives it ("en_US").
    virtual std::string systemLocale() = 0;

    // Loads the model of `locale` (an identifier supportedLocale() returned) into a recognizer.
    // Blocks for a second or two. Throws Error when it cannot be loaded.
    virtual std::shared_ptr<SpeechRecognizer> load(const std::string &locale) = 0;
};

} // namespace ondrix
