#pragma once
// A dictation engine turns microphone sound into text while the user speaks: it reports the
// text so far as a settled part and a volatile guess, reports the microphone level, and returns
// the whole text when stopped. One engine serves one dictation: started once, then stopped or
// cancelled, then dropped.
//
// GUI thread only: every call, and every callback, happens there. Engines are held by
// std::shared_ptr; a running start() or stop() keeps its engine alive until it is over.

#include <QCoroTask>
#include <QString>
#include <functional>

namespace ondrix {

// Whether the speech-analyzer engine is the one to use. The analyzer engine and the legacy
// engine both run on the same on-device recognizer here; the analyzer engine's way of working
// (one recognition over the whole dictation, settled text per utterance) is the better one.
inline constexpr bool kSpeechAnalyzerAvailable = true;

class DictationEngine
{
public:
    // The settled text and the current guess; on the GUI thread.
    using UpdateHandler =
        std::function<void(const QString &finalized, const QString &volatileText)>;
    // The microphone level from 0 to 1; on the GUI thread.
    using LevelHandler = std::function<void(float level)>;

    virtual ~DictationEngine() = default;

    // Prepares recognition for `locale` (an identifier such as "en_US"), opens the microphone
    // and starts delivering updates. Throws DictationError, Cancelled when cancel() came while it
    // prepared, or the microphone's or the recognizer's own Error.
    virtual QCoro::Task<> start(QString locale, UpdateHandler onUpdate, LevelHandler onLevel) = 0;

    // Closes the microphone, lets recognition settle and returns the full text: the settled text
    // joined with the guess.
    virtual QCoro::Task<QString> stop() = 0;

    // Closes the microphone and abandons recognition at once; nothing is returned.
    virtual void cancel() = 0;
};

} // namespace ondrix
