#include "OndrixCore/Foundation/Error.h"
#include "Platform/Speech/SoxrAudioConverter.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

using namespace ondrix;

namespace {

// Sign changes of a sound: twice its frequency per second of sound.
int signChanges(const std::vector<float> &samples)
{
    int changes = 0;
    for (std::size_t i = 1; i < samples.size(); ++i)
        changes += (samples[i - 1] < 0) != (samples[i] < 0);
    return changes;
}

} // namespace

TEST(SoxrAudioConverter, MixesStereoDownAndResamplesAStreamOfBuffers)
{
    // One second of a 440 Hz tone at 48 kHz, left and right in antiphase halves of strength,
    // delivered in microphone-sized buffers.
    const AudioFormat stereo{48000, 2};
    SoxrAudioConverter converter(stereo, AudioFormat{16000, 1});
    std::vector<float> output;
    std::size_t frame = 0;
    for (int block = 0; block < 12; ++block) {
        AudioBuffer buffer;
        buffer.format = stereo;
        buffer.channels.assign(2, std::vector<float>(4000));
        for (std::size_t i = 0; i < 4000; ++i, ++frame) {
            const float tone =
                0.5f * float(std::sin(2 * std::numbers::pi * 440 * double(frame) / 48000));
            buffer.channels[0][i] = 1.5f * tone;
            buffer.channels[1][i] = 0.5f * tone;
        }
        const AudioBuffer converted = converter.convert(buffer, 4000 / 3 + 1024);
        ASSERT_EQ(converted.format, (AudioFormat{16000, 1}));
        ASSERT_EQ(converted.channels.size(), 1u);
        output.insert(output.end(), converted.channels[0].begin(), converted.channels[0].end());
    }
    // The filter holds a little back until the sound ends, a few dozen milliseconds at most.
    EXPECT_GE(output.size(), 15500u);
    const AudioBuffer tail = converter.flush();
    output.insert(output.end(), tail.channels[0].begin(), tail.channels[0].end());
    EXPECT_NEAR(double(output.size()), 16000, 2);
    // Still 440 Hz, and the average of the channels' strengths (0.5).
    const std::vector<float> settled(output.begin() + 800, output.end());
    const double seconds = double(settled.size()) / 16000;
    EXPECT_NEAR(signChanges(settled) / seconds / 2, 440, 3);
    float peak = 0;
    for (float sample : settled)
        peak = std::max(peak, std::abs(sample));
    EXPECT_NEAR(peak, 0.5f, 0.02f);
}

TEST(SoxrAudioConverter, PassesSoundThroughWhenOnlyTheChannelsDiffer)
{
    SoxrAudioConverter converter(AudioFormat{16000, 2}, AudioFormat{16000, 1});
    AudioBuffer buffer;
    buffer.format = AudioFormat{16000, 2};
    buffer.channels = {{0.2f, 0.4f, -1.0f}, {0.0f, 0.2f, 1.0f}};
    const AudioBuffer converted = converter.convert(buffer, 2);
    EXPECT_EQ(converted.channels, (std::vector<std::vector<float>>{{0.1f, 0.3f}}));
}

TEST(SoxrAudioConverter, RefusesFormatsItCannotConvert)
{
    const struct
    {
        const char *name;
        AudioFormat from;
        AudioFormat to;
    } cases[] = {
        {"no input rate", {0, 1}, {16000, 1}},
        {"no output rate", {48000, 1}, {0, 1}},
        {"a rate that is not a number", {std::nan(""), 1}, {16000, 1}},
        {"no channels", {48000, 0}, {16000, 1}},
        {"mono to stereo", {48000, 1}, {16000, 2}},
    };
    for (const auto &c : cases)
        EXPECT_THROW(SoxrAudioConverter(c.from, c.to), Error) << c.name;

    SoxrAudioConverter converter(AudioFormat{48000, 1}, AudioFormat{16000, 1});
    EXPECT_THROW(converter.convert(AudioBuffer::mono(44100, std::vector<float>(10)), 100), Error);
}
