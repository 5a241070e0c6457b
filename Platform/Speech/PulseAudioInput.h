#pragma once
// The microphone through PulseAudio (or PipeWire's PulseAudio service): the default source,
// recorded as 32-bit float mono at the rate asked for, delivered in blocks of a fixed number of
// frames from a capture thread that runs its own PulseAudio main loop. A program never starts a
// sound server of its own: without a running one there is no input.
//
// Thread-safe: every call may come from any thread; stop() may overlap a start() still opening.

#include "OndrixCore/Foundation/Mutex.h"
#include "Platform/Speech/AudioInput.h"

#include <memory>

namespace ondrix {

class PulseAudioInput final : public AudioInput
{
public:
    PulseAudioInput();
    // Closes the input if it is open.
    ~PulseAudioInput() override;
    PulseAudioInput(const PulseAudioInput &) = delete;
    PulseAudioInput &operator=(const PulseAudioInput &) = delete;

    // The default source's rate; 0 without a server, or when the server has no default source.
    double sampleRate() override;
    // The frame count and format are those of the next start(); the tap changes at once.
    void installTap(std::size_t frames, AudioFormat format, Tap tap) override;
    void removeTap() override;
    // Throws Error with PulseAudio's reason when the default source cannot be recorded.
    void start() override;
    void stop() override;

    // Where the capture thread finds the tap: the tap may change while the capture runs.
    struct TapSlot
    {
        Mutex mutex;
        std::shared_ptr<const Tap> tap ONDRIX_GUARDED_BY(mutex);
    };

private:
    class Capture;

    const std::shared_ptr<TapSlot> m_tapSlot = std::make_shared<TapSlot>();
    Mutex m_mutex;
    std::size_t m_frames ONDRIX_GUARDED_BY(m_mutex) = 4096;
    AudioFormat m_format ONDRIX_GUARDED_BY(m_mutex);
    std::shared_ptr<Capture> m_capture ONDRIX_GUARDED_BY(m_mutex);
};

} // namespace ondrix
