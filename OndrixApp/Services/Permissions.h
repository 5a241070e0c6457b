#pragma once
// The program's privacy grants: whether each one holds on this desktop, and what helps the user
// give it. On Linux nothing is granted per application (see PrivacyGrants for what each grant
// stands for), so "opening the settings" of a grant starts the sound settings for the microphone
// and otherwise explains in a small box what the program relies on.
//
// grants() and requestSpeech() may be called from any thread (their checks block briefly; keep
// the GUI thread out of grants()). openSettings() is for the GUI thread.

#include "Platform/PrivacyGrants.h"

#include <QString>

namespace ondrix {

class Permissions final
{
public:
    Permissions() = delete;

    // The anchors that name the grants' settings panes.
    static constexpr const char *kScreenCapture = "Privacy_ScreenCapture";
    static constexpr const char *kAccessibility = "Privacy_Accessibility";
    static constexpr const char *kMicrophone = "Privacy_Microphone";
    static constexpr const char *kSpeechRecognition = "Privacy_SpeechRecognition";
    static constexpr const char *kAutomation = "Privacy_Automation";

    // The settings address of a grant's pane: the system-preferences address followed by
    // `anchor`, unchanged.
    static QString settingsURL(const QString &anchor);

    // The grants of this desktop, checked on the application's shared desktop connection, the
    // sound server and the installed speech model. Made on first use; lives for the process.
    static PrivacyGrants &grants();

    // Whether speech can be recognised: the on-device model is installed. Never asks the user.
    static bool requestSpeech();

    // Helps the user give the grant of `anchor`: the microphone's starts the sound settings
    // (pavucontrol, on its input devices) when they are installed; each known anchor otherwise
    // shows an information box titled "Ondrix"; other anchors open nothing.
    static void openSettings(const QString &anchor);
    // The same with the sound settings program given: an executable's path, empty when none is
    // installed.
    static void openSettings(const QString &anchor, const QString &soundSettingsProgram);
};

} // namespace ondrix
