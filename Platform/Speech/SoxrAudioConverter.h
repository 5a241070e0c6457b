#pragma once
// Sample-rate and channel conversion with libsoxr: several channels are mixed down to one by
// averaging, then resampled with soxr's high-quality filter, whose state carries over between
// buffers. Confined to one thread at a time.

#include "Platform/Speech/AudioConverter.h"

#include <memory>
#include <vector>

struct soxr;

namespace ondrix {

class SoxrAudioConverter final : public AudioConverter
{
public:
    // Converts from `from` to `to`. The output has either one channel or as many as the input.
    // Throws Error for formats it cannot convert between (a rate that is not above 0, a channel
    // count it cannot map).
    SoxrAudioConverter(const AudioFormat &from, const AudioFormat &to);
    ~SoxrAudioConverter() override;
    SoxrAudioConverter(const SoxrAudioConverter &) = delete;
    SoxrAudioConverter &operator=(const SoxrAudioConverter &) = delete;

    AudioFormat inputFormat() const override { return m_from; }

    // Throws Error when `input` is not in inputFormat() or soxr reports an error.
    AudioBuffer convert(const AudioBuffer &input, std::size_t capacity) override;
    AudioBuffer flush() override;

    // The factory of these converters.
    static AudioConverterFactory factory();

private:
    AudioFormat m_from;
    AudioFormat m_to;
    // One resampler per output channel; none when the rates agree.
    std::vector<soxr *> m_resamplers;
};

} // namespace ondrix
