#pragma once
// Blocks of sound as the speech code passes them around: 32-bit float samples, one array per
// channel, with the sample rate they were taken at. Plain values; a buffer moved to another thread
// belongs to that thread.

#include <cstddef>
#include <vector>

namespace ondrix {

struct AudioFormat
{
    // Frames per second; 0 or below means there is no usable format.
    double sampleRate = 0;
    int channelCount = 1;

    friend bool operator==(const AudioFormat &, const AudioFormat &) = default;
};

struct AudioBuffer
{
    AudioFormat format;
    // One array of samples per channel, each frameLength() long; samples run from -1 to 1.
    // Empty when the buffer holds no sample data at all.
    std::vector<std::vector<float>> channels;

    std::size_t frameLength() const { return channels.empty() ? 0 : channels.front().size(); }

    // A mono buffer holding `samples`.
    static AudioBuffer mono(double sampleRate, std::vector<float> samples)
    {
        AudioBuffer buffer;
        buffer.format = AudioFormat{sampleRate, 1};
        buffer.channels.push_back(std::move(samples));
        return buffer;
    }
};

} // namespace ondrix
