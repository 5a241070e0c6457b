#include "OndrixApp/Services/ScreenCaptureError.h"

namespace ondrix {

ScreenCaptureError ScreenCaptureError::permissionDenied()
{
    return ScreenCaptureError(
        Kind::permissionDenied,
        "Ondrix needs Screen Recording permission to see your screen. Enable it in System "
        "Settings → Privacy & Security → Screen & System Audio Recording, then try again.");
}

ScreenCaptureError ScreenCaptureError::noDisplay()
{
    return ScreenCaptureError(Kind::noDisplay, "Couldn't find the display under the cursor.");
}

ScreenCaptureError ScreenCaptureError::encodingFailed()
{
    return ScreenCaptureError(Kind::encodingFailed, "Couldn't encode the screenshot.");
}

} // namespace ondrix
