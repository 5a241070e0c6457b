#pragma once
// The speech model that on-device recognition reads: pocketsphinx's US English acoustic model,
// language model and pronunciation dictionary as Debian installs them (pocketsphinx-en-us).
// Recognition never leaves the computer, so having the model is what the speech-recognition
// grant stands for on Linux. A plain value; checking reads the file system.

#include <filesystem>

namespace ondrix {

struct OnDeviceSpeechModel
{
    std::filesystem::path acousticModel; // a folder
    std::filesystem::path languageModel;
    std::filesystem::path dictionary;

    // The model under /usr/share/pocketsphinx/model/en-us.
    static OnDeviceSpeechModel english();

    // Whether all three parts are there. Never throws.
    bool installed() const;
};

} // namespace ondrix
