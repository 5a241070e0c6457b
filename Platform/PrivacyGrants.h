#pragma once
// What each of the program's privacy grants stands for on this desktop, checked without asking
// the user anything. A Linux desktop has no per-application grants: the program can do a thing or
// it cannot, so each check asks whether the thing works here.
//   screen recording    the display can be reached and pictures of it can be taken
//   accessibility       synthesized input reaches the desktop
//   microphone          the sound server has a default input
//   speech recognition  the on-device speech model is installed
// Automation (scripting other applications) has no counterpart and no check.
// Implementations are thread-safe; each check may block briefly on the desktop or the sound
// server, so call them from a worker, not from the GUI thread.

namespace ondrix {

class PrivacyGrants
{
public:
    virtual ~PrivacyGrants() = default;

    virtual bool screenRecording() = 0;
    virtual bool accessibility() = 0;
    virtual bool microphone() = 0;
    virtual bool speechRecognition() = 0;
};

} // namespace ondrix
