#include "OndrixApp/Models/Dictation/DictationServices.h"

#include "Platform/Speech/PocketSphinxModels.h"
#include "Platform/Speech/PulseAudioInput.h"
#include "Platform/Speech/SoxrAudioConverter.h"

#include <QCoroTimer>

namespace ondrix {
namespace {

QCoro::Task<bool> granted()
{
    co_return true;
}

QCoro::Task<> sleepOnTimer(std::chrono::milliseconds duration)
{
    // Made in a statement of its own: a temporary that lives across a suspension is destroyed
    // twice by this compiler.
    QCoro::Task<> sleeping = QCoro::sleepFor(duration);
    co_await sleeping;
}

} // namespace

DictationServices DictationServices::system()
{
    DictationServices services;
    services.models = std::make_shared<PocketSphinxModels>();
    services.microphone = std::make_shared<PulseAudioInput>();
    services.makeConverter = SoxrAudioConverter::factory();
    services.requestSpeechPermission = &granted;
    services.sleep = &sleepOnTimer;
    return services;
}

} // namespace ondrix
