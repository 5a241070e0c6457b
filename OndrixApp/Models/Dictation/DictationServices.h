#pragma once
// What the dictation engines use of the system: the installed speech models, the microphone, a
// sound converter, the speech-recognition permission and a clock to wait on. Tests replace any
// of them. A plain value; each engine gets its own microphone object.

#include "Platform/Speech/AudioConverter.h"
#include "Platform/Speech/AudioInput.h"
#include "Platform/Speech/SpeechRecognizer.h"

#include <QCoroTask>
#include <chrono>
#include <functional>
#include <memory>

namespace ondrix {

struct DictationServices
{
    std::shared_ptr<SpeechModels> models;
    std::shared_ptr<AudioInput> microphone;
    AudioConverterFactory makeConverter;
    // Asks for speech-recognition permission; true when granted. Runs on the GUI thread.
    std::function<QCoro::Task<bool>()> requestSpeechPermission;
    // Resumes after `duration`, on the GUI thread.
    std::function<QCoro::Task<>(std::chrono::milliseconds duration)> sleep;

    // The installed pocketsphinx models, the PulseAudio default source, libsoxr, a permission
    // that is always granted (recognition happens on this computer; there is nothing to grant)
    // and the GUI thread's timers.
    static DictationServices system();
};

} // namespace ondrix
