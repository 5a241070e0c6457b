#pragma once
// Whether the sound server offers a microphone: a PulseAudio server (PipeWire's stand-in too) can
// be reached and the source it names as its default exists. This is what the microphone grant
// stands for on Linux, where no per-application permission exists. Thread-safe: each call makes
// its own short-lived connection.

#include <chrono>

namespace ondrix {

// Connects to the server that PulseAudio clients use (PULSE_SERVER, else the session's), never
// starting one, and asks for its default source. False when no server answers within `timeout`,
// when it names no default source or when that source does not exist. Blocks; never throws.
bool defaultPulseAudioSourceExists(
    std::chrono::milliseconds timeout = std::chrono::milliseconds(3000));

} // namespace ondrix
