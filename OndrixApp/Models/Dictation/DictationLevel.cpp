#include "OndrixApp/Models/Dictation/DictationLevel.h"

#include <algorithm>
#include <cmath>

namespace ondrix {

float levelOf(const AudioBuffer &buffer)
{
    const std::size_t frames = buffer.frameLength();
    if (buffer.channels.empty() || frames == 0)
        return 0;
    // Every fourth sample is plenty for a level and keeps the capture thread's work small.
    const std::vector<float> &samples = buffer.channels.front();
    float sum = 0;
    for (std::size_t i = 0; i < frames; i += 4)
        sum += samples[i] * samples[i];
    const std::size_t divisor = frames < 4 ? 1 : frames / 4;
    const float rms = std::sqrt(sum / float(divisor));
    const float decibels = 20 * std::log10(std::max(rms, 0.000001f));
    return std::clamp((decibels + 50) / 45, 0.0f, 1.0f);
}

} // namespace ondrix
