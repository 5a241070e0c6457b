#include "Platform/X11/X11PrivacyGrants.h"

#include "Platform/PulseAudioSource.h"
#include "Platform/Speech/PocketSphinxModels.h"
#include "Platform/X11/X11Desktop.h"

namespace ondrix {

X11PrivacyGrants::X11PrivacyGrants(std::shared_ptr<X11Desktop> desktop)
    : m_desktop(std::move(desktop))
{}

bool X11PrivacyGrants::screenRecording()
{
    return m_desktop && m_desktop->isConnected() && m_desktop->canSee();
}

bool X11PrivacyGrants::accessibility()
{
    return m_desktop && m_desktop->isConnected() && m_desktop->canControl();
}

bool X11PrivacyGrants::microphone()
{
    return defaultPulseAudioSourceExists();
}

bool X11PrivacyGrants::speechRecognition()
{
    return !PocketSphinxModels().installedLocales().empty();
}

} // namespace ondrix
