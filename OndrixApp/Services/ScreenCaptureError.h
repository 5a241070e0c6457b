#pragma once
// Why a picture of the screen could not be taken, with the text the user and the model read.
// Immutable values; safe to share between threads.

#include "OndrixCore/Foundation/Error.h"

namespace ondrix {

class ScreenCaptureError final : public Error
{
public:
    enum class Kind { permissionDenied, noDisplay, encodingFailed };

    // The screen cannot be seen at all (no X display, or a Wayland session).
    static ScreenCaptureError permissionDenied();
    static ScreenCaptureError noDisplay();
    static ScreenCaptureError encodingFailed();

    Kind kind() const { return m_kind; }

    friend bool operator==(const ScreenCaptureError &a, const ScreenCaptureError &b)
    {
        return a.m_kind == b.m_kind;
    }

private:
    ScreenCaptureError(Kind kind, std::string description)
        : Error(std::move(description)), m_kind(kind)
    {}

    Kind m_kind;
};

} // namespace ondrix
