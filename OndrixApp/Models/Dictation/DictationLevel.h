#pragma once
// The loudness of one block of microphone sound, for the companion's orb that grows with the
// voice. A pure function; callable from any thread (the capture thread calls it).

#include "Platform/Speech/AudioBuffer.h"

namespace ondrix {

// From 0 to 1: the root mean square of every fourth sample of the first channel, in decibels,
// mapped so that -50 dB and below give 0 and -5 dB and above give 1. A buffer without samples
// gives 0.
float levelOf(const AudioBuffer &buffer);

} // namespace ondrix
