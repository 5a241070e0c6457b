#pragma once
// The computer controller's failures, each with the text the model and the user read.
// Immutable values; safe to share between threads.

#include "OndrixCore/Foundation/Error.h"

#include <string>

namespace ondrix {

class ComputerError final : public Error
{
public:
    enum class Kind {
        badInput,
        unknownKey,
        accessibilityNotGranted,
        screenRecordingNotGranted,
        noDisplay
    };

    // The carried text itself.
    static ComputerError badInput(std::string text);
    // "Unknown key "<combo>". Use names like Return, Tab, Escape, cmd+c, ctrl+shift+t."
    static ComputerError unknownKey(const std::string &combo);
    // Synthesized input cannot reach the desktop.
    static ComputerError accessibilityNotGranted();
    // The screen cannot be captured.
    static ComputerError screenRecordingNotGranted();
    static ComputerError noDisplay();

    Kind kind() const { return m_kind; }

private:
    ComputerError(Kind kind, std::string description) : Error(std::move(description)), m_kind(kind)
    {}

    Kind m_kind;
};

} // namespace ondrix
