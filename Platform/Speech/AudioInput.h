#pragma once
// The microphone: the sound input the user speaks into, delivered in fixed blocks to one tap
// while it runs. Implementations are thread-safe: every call may come from any thread, and
// stop() may overlap a start() that is still connecting.

#include "Platform/Speech/AudioBuffer.h"

#include <cstddef>
#include <functional>

namespace ondrix {

class AudioInput
{
public:
    // Called on the input's own capture thread with every block of `frames` frames.
    using Tap = std::function<void(const AudioBuffer &buffer)>;

    virtual ~AudioInput() = default;

    // The input's sample rate in frames per second; 0 when there is no input to listen to.
    // Blocks while it asks the sound system (a local round trip).
    virtual double sampleRate() = 0;

    // Sets the one tap, fed with blocks of `frames` frames in `format` once the input runs.
    // Replaces an earlier tap.
    virtual void installTap(std::size_t frames, AudioFormat format, Tap tap) = 0;

    // Forgets the tap; a block being delivered at that moment may still reach it.
    virtual void removeTap() = 0;

    // Opens the input and starts delivering blocks. Blocks until the input is open. Throws Error
    // when it cannot be opened. Does nothing while it already runs.
    virtual void start() = 0;

    // Closes the input; no block is captured afterwards. Blocks until it is closed. Does nothing
    // when it is not running.
    virtual void stop() = 0;
};

} // namespace ondrix
