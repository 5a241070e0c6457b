#pragma once
// Converts sound from one format to another (sample rate and channel count), a stream of buffers
// at a time: the filter's state carries over from one buffer to the next, so consecutive buffers
// join without clicks. A converter belongs to one thread at a time.

#include "Platform/Speech/AudioBuffer.h"

#include <cstddef>
#include <functional>
#include <memory>

namespace ondrix {

class AudioConverter
{
public:
    virtual ~AudioConverter() = default;

    // The format the converter takes.
    virtual AudioFormat inputFormat() const = 0;

    // The converted sound of `input` (in inputFormat()), at most `capacity` frames, in the
    // output format. A converter may hold back a few frames for the next call, so the result
    // can be shorter than the input's length at the new rate, even empty. Throws Error when the
    // conversion fails.
    virtual AudioBuffer convert(const AudioBuffer &input, std::size_t capacity) = 0;

    // The frames still held back, once the sound has ended; the converter takes no more input
    // afterwards. Throws Error when the conversion fails.
    virtual AudioBuffer flush() = 0;
};

// Makes a converter from one format to another. Throws Error when it cannot convert between them.
using AudioConverterFactory =
    std::function<std::unique_ptr<AudioConverter>(const AudioFormat &from, const AudioFormat &to)>;

} // namespace ondrix
