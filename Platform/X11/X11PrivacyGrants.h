#pragma once
// The privacy grants on an X11 desktop: screen recording is a reachable display whose pictures
// can be taken, accessibility the XTEST extension; the microphone is PulseAudio's default source
// and speech recognition the installed on-device model. Thread-safe.

#include "Platform/PrivacyGrants.h"

#include <memory>

namespace ondrix {

class X11Desktop;

class X11PrivacyGrants final : public PrivacyGrants
{
public:
    // `desktop` is the program's desktop connection; null when it has none.
    explicit X11PrivacyGrants(std::shared_ptr<X11Desktop> desktop);

    bool screenRecording() override;
    bool accessibility() override;
    bool microphone() override;
    bool speechRecognition() override;

private:
    const std::shared_ptr<X11Desktop> m_desktop;
};

} // namespace ondrix
