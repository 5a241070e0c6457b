/*
 * Each factory pairs one Kind with its fixed wording, so captureUnder() throws a ready-made value;
 * equality in the header compares the kind alone, so rewording a message here changes no
 * comparison.
 */
#include "OndrixApp/Services/ScreenCaptureError.h"

namespace ondrix {

ScreenCaptureError ScreenCaptureError::permissionDenied()
{
    return ScreenCaptureError(
        Kind::permissionDenied,
        "Ondrix can't see your screen: it sees the screen through the X11 display, and under "
        "Wayland it cannot. Log in to an X11 session, then try again.");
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
