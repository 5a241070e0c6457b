/*
 * Pairs each failure Kind with its text in named factories; the constructor is private, so code
 * elsewhere gets a ComputerError through them and can't attach a kind to another failure's
 * wording.
 */
#include "OndrixSystem/Computer/ComputerError.h"

namespace ondrix {

ComputerError ComputerError::badInput(std::string text)
{
    return ComputerError(Kind::badInput, std::move(text));
}

ComputerError ComputerError::unknownKey(const std::string &combo)
{
    // The combo is quoted back as received: "foo+x" yields a text starting with Unknown key
    // "foo+x", so the reader sees which name was refused.
    return ComputerError(Kind::unknownKey,
                         "Unknown key \"" + combo +
                             "\". Use names like Return, Tab, Escape, cmd+c, ctrl+shift+t.");
}

ComputerError ComputerError::accessibilityNotGranted()
{
    return ComputerError(Kind::accessibilityNotGranted,
                         "Ondrix can't control the mouse and keyboard: control and typing need the "
                         "X server's XTEST extension.");
}

ComputerError ComputerError::screenRecordingNotGranted()
{
    return ComputerError(Kind::screenRecordingNotGranted,
                         "Ondrix can't see the screen: it sees the screen through the X11 display, "
                         "and under Wayland it cannot.");
}

ComputerError ComputerError::noDisplay()
{
    return ComputerError(Kind::noDisplay, "Couldn't find a display to control.");
}

} // namespace ondrix
