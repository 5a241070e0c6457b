#include "OndrixSystem/Computer/ComputerError.h"

namespace ondrix {

ComputerError ComputerError::badInput(std::string text)
{
    return ComputerError(Kind::badInput, std::move(text));
}

ComputerError ComputerError::unknownKey(const std::string &combo)
{
    return ComputerError(Kind::unknownKey,
                         "Unknown key \"" + combo +
                             "\". Use names like Return, Tab, Escape, cmd+c, ctrl+shift+t.");
}

ComputerError ComputerError::accessibilityNotGranted()
{
    return ComputerError(Kind::accessibilityNotGranted,
                         "Ondrix needs Accessibility permission to control the mouse and keyboard "
                         "(System Settings → Privacy & Security → Accessibility).");
}

ComputerError ComputerError::screenRecordingNotGranted()
{
    return ComputerError(Kind::screenRecordingNotGranted,
                         "Ondrix needs Screen Recording permission to see the screen (System "
                         "Settings → Privacy & Security → Screen & System Audio Recording).");
}

ComputerError ComputerError::noDisplay()
{
    return ComputerError(Kind::noDisplay, "Couldn't find a display to control.");
}

} // namespace ondrix
