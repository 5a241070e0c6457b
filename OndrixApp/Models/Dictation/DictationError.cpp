/*
 * Each factory pairs a kind with a complete sentence for the user, which goes to the Error base,
 * while the kind and the bare reason stay in this class for code to branch on.
 */
#include "OndrixApp/Models/Dictation/DictationError.h"

namespace ondrix {

DictationError::DictationError(Kind kind, std::string reason, std::string description)
    : Error(std::move(description)), m_kind(kind), m_reason(std::move(reason))
{}

DictationError DictationError::unavailable(const std::string &reason)
{
    // With "no microphone input" the description reads "Dictation isn't available: no microphone
    // input", while reason() stays "no microphone input", without the prefix.
    return DictationError(Kind::unavailable, reason, "Dictation isn't available: " + reason);
}

DictationError DictationError::microphoneDenied()
{
    return DictationError(Kind::microphoneDenied, {},
                          "Ondrix needs a microphone for dictation (a sound server with an input, "
                          "PulseAudio or PipeWire: check the desktop's sound settings).");
}

DictationError DictationError::speechDenied()
{
    return DictationError(Kind::speechDenied, {},
                          "Ondrix needs speech recognition for dictation (the speech model "
                          "package pocketsphinx-en-us must be installed).");
}

} // namespace ondrix
