/*
 * Runs levelOf over a table of small synthetic buffers and compares each level with one worked out
 * by hand, covering the clamped ends, the sampling stride and the shortest inputs.
 */
#include "OndrixApp/Models/Dictation/DictationLevel.h"

#include <gtest/gtest.h>
#include <vector>

using namespace ondrix;

TEST(DictationLevel, MapsTheLoudnessOfEveryFourthSampleFromMinus50To5Decibels)
{
    std::vector<float> square(4096);
    for (std::size_t i = 0; i < square.size(); ++i)
        square[i] = i % 2 ? -1.0f : 1.0f;
    // Loud where only every fourth sample is looked at, silent elsewhere.
    std::vector<float> loudEveryFourth(4096, 0.0f);
    // The step has to match the stride in levelOf. Averaging all samples instead would give an rms
    // of 0.5, about -6 dB and a level near 0.98, so the case would fail.
    for (std::size_t i = 0; i < loudEveryFourth.size(); i += 4)
        loudEveryFourth[i] = 1.0f;

    const struct
    {
        const char *name;
        AudioBuffer buffer;
        float level;
    } cases[] = {
        {"silence", AudioBuffer::mono(48000, std::vector<float>(4096, 0.0f)), 0.0f},
        {"full-scale square wave", AudioBuffer::mono(48000, square), 1.0f},
        {"amplitude 0.01 is -40 dB", AudioBuffer::mono(48000, std::vector<float>(4096, 0.01f)),
         10.0f / 45.0f},
        {"only every fourth sample counts", AudioBuffer::mono(48000, loudEveryFourth), 1.0f},
        {"3 frames: sample 0 divided by 1", AudioBuffer::mono(48000, {0.01f, 1.0f, 1.0f}),
         10.0f / 45.0f},
        {"5 frames: samples 0 and 4 divided by 1",
         AudioBuffer::mono(48000, {0.01f, 1.0f, 1.0f, 1.0f, 0.0f}), 10.0f / 45.0f},
        {"no frames", AudioBuffer::mono(48000, {}), 0.0f},
        {"no channel data", AudioBuffer{AudioFormat{48000, 1}, {}}, 0.0f},
    };
    // For 5 frames the divisor is 5 / 4 = 1, though two samples are summed: rms 0.01, -40 dB, (-40
    // + 50) / 45 = 0.222.
    for (const auto &c : cases)
        EXPECT_NEAR(levelOf(c.buffer), c.level, 1e-5) << c.name;
}
