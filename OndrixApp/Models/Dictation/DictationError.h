#pragma once
// The failures of dictation that the user is told about in the system's own words. Immutable;
// safe to share between threads.

#include "OndrixCore/Foundation/Error.h"

#include <string>

namespace ondrix {

class DictationError final : public Error
{
public:
    enum class Kind { unavailable, microphoneDenied, speechDenied };

    // The reasons `unavailable` carries.
    static constexpr const char *kNoSupportedLanguageFor = "no supported language for ";
    static constexpr const char *kNoCompatibleAudioFormat = "no compatible audio format";
    static constexpr const char *kNoMicrophoneInput = "no microphone input";
    static constexpr const char *kSpeechRecognizerUnavailable = "speech recognizer unavailable";

    // "Dictation isn't available: " followed by `reason`.
    static DictationError unavailable(const std::string &reason);
    static DictationError microphoneDenied();
    static DictationError speechDenied();

    Kind kind() const { return m_kind; }
    // The reason of `unavailable`; empty for the other kinds.
    const std::string &reason() const { return m_reason; }

private:
    DictationError(Kind kind, std::string reason, std::string description);

    Kind m_kind;
    std::string m_reason;
};

} // namespace ondrix
