#include "OndrixApp/Dictation/DictationError.h"

namespace ondrix {

DictationError::DictationError(Kind kind, std::string reason, std::string description)
    : Error(std::move(description)), m_kind(kind), m_reason(std::move(reason))
{}

DictationError DictationError::unavailable(const std::string &reason)
{
    return DictationError(Kind::unavailable, reason, "Dictation isn't available: " + reason);
}

DictationError DictationError::microphoneDenied()
{
    return DictationError(Kind::microphoneDenied, {},
                          "Ondrix needs microphone access for dictation (System Settings → "
                          "Privacy & Security → Microphone).");
}

DictationError DictationError::speechDenied()
{
    return DictationError(Kind::speechDenied, {},
                          "Ondrix needs Speech Recognition permission for dictation (System "
                          "Settings → Privacy & Security → Speech Recognition).");
}

} // namespace ondrix
