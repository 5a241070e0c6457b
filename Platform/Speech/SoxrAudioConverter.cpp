/*
 * Converts buffers in two steps: the channels are averaged if one is wanted from several, then
 * each remaining channel runs through a soxr resampler of its own. The constructor settles which
 * formats are possible and creates the resamplers; with equal rates it creates none, and convert()
 * and flush() take the empty list as the sign to skip resampling. The resamplers keep filter state
 * between convert() calls, so buffers go in in order and flush() comes last to fetch the tail.
 */
#include "Platform/Speech/SoxrAudioConverter.h"

#include "OndrixCore/Foundation/Error.h"

#include <algorithm>
#include <cmath>
#include <soxr.h>
#include <string>

namespace ondrix {
namespace {

// Infinity would pass a plain comparison with 0, so finiteness is tested as well.
bool usableRate(double rate)
{
    return std::isfinite(rate) && rate > 0;
}

std::string describe(const AudioFormat &format)
{
    return std::to_string(static_cast<long long>(std::lround(format.sampleRate))) + " Hz, " +
           std::to_string(format.channelCount) + " channel(s)";
}

} // namespace

SoxrAudioConverter::SoxrAudioConverter(const AudioFormat &from, const AudioFormat &to)
    : m_from(from), m_to(to)
{
    // Going from 2 channels to 1 or to 2 passes; 1 to 2 is refused, as is 3 to 2.
    if (!usableRate(from.sampleRate) || !usableRate(to.sampleRate) || from.channelCount < 1 ||
        (to.channelCount != 1 && to.channelCount != from.channelCount))
        throw Error("Cannot convert sound from " + describe(from) + " to " + describe(to) + ".");
    if (from.sampleRate == to.sampleRate)
        return;
    // Separate mono resamplers keep every channel's samples in its own array, as buffers hold
    // them, with no interleaving step.
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    for (int channel = 0; channel < to.channelCount; ++channel) {
        soxr_error_t error = nullptr;
        soxr *resampler =
            soxr_create(from.sampleRate, to.sampleRate, 1, &error, &io, &quality, nullptr);
        if (error || !resampler) {
            // A constructor that throws gets no destructor call, so the resamplers made for
            // earlier channels are freed here.
            for (soxr *made : m_resamplers)
                soxr_delete(made);
            throw Error(std::string("Cannot convert sound: ") + (error ? error : "no resampler"));
        }
        m_resamplers.push_back(resampler);
    }
}

SoxrAudioConverter::~SoxrAudioConverter()
{
    for (soxr *resampler : m_resamplers)
        soxr_delete(resampler);
}

AudioBuffer SoxrAudioConverter::convert(const AudioBuffer &input, std::size_t capacity)
{
    // The channel count is checked against the actual arrays too, because the format is only what
    // the buffer says about itself.
    if (input.format != m_from || input.channels.size() != std::size_t(m_from.channelCount))
        throw Error("Cannot convert sound in " + describe(input.format) + " with a converter for " +
                    describe(m_from) + ".");
    const std::size_t frames = input.frameLength();
    for (const auto &channel : input.channels) {
        if (channel.size() != frames)
            throw Error("Cannot convert sound whose channels differ in length.");
    }

    // The channels the output is made from: the input's own, or their average.
    std::vector<std::vector<float>> mixed;
    // Points at the input to avoid a copy when nothing is mixed; `mixed` is declared outside the
    // branch so that it outlives this pointer.
    const std::vector<std::vector<float>> *sources = &input.channels;
    if (m_to.channelCount == 1 && m_from.channelCount > 1) {
        std::vector<float> average(frames, 0.0f);
        for (const auto &channel : input.channels) {
            for (std::size_t i = 0; i < frames; ++i)
                average[i] += channel[i];
        }
        // Dividing by the channel count keeps the mix within the range of its inputs: 0.2 and 0.6
        // give 0.4, not 0.8.
        for (float &sample : average)
            sample /= float(m_from.channelCount);
        mixed.push_back(std::move(average));
        sources = &mixed;
    }

    AudioBuffer output;
    output.format = m_to;
    if (m_resamplers.empty()) {
        for (const auto &channel : *sources)
            output.channels.emplace_back(channel.begin(),
                                         channel.begin() + std::min(frames, capacity));
        return output;
    }
    std::size_t produced = capacity;
    // The index fits both lists: after mixing there is one source and one resampler, otherwise one
    // of each per input channel.
    for (std::size_t c = 0; c < m_resamplers.size(); ++c) {
        std::vector<float> out(capacity);
        std::size_t used = 0;
        std::size_t done = 0;
        soxr_error_t error = soxr_process(m_resamplers[c], (*sources)[c].data(), frames, &used,
                                          out.data(), capacity, &done);
        if (error)
            throw Error(std::string("Sound conversion failed: ") + error);
        // soxr may give fewer frames than there is room for, since its filter holds some back; the
        // unused end is cut off.
        out.resize(done);
        produced = std::min(produced, done);
        output.channels.push_back(std::move(out));
    }
    // Every resampler sees the same amount of sound, so they agree; keep the channels equal
    // whatever happens.
    for (auto &channel : output.channels)
        channel.resize(produced);
    return output;
}

AudioBuffer SoxrAudioConverter::flush()
{
    AudioBuffer output;
    output.format = m_to;
    if (m_resamplers.empty())
        return output;
    // The filter's delay is a few hundred frames at most; ask until it has nothing more.
    std::vector<std::vector<float>> tails(m_resamplers.size());
    for (std::size_t c = 0; c < m_resamplers.size(); ++c) {
        std::vector<float> chunk(1024);
        for (std::size_t done = chunk.size(); done == chunk.size();) {
            done = 0;
            // A null input tells soxr that the sound has ended, which makes it release what the
            // filter still holds.
            soxr_error_t error = soxr_process(m_resamplers[c], nullptr, 0, nullptr, chunk.data(),
                                              chunk.size(), &done);
            if (error)
                throw Error(std::string("Sound conversion failed: ") + error);
            // A full chunk means there may be more, a shorter one ends the loop: a tail of 1500
            // frames comes as 1024 and 476, one of exactly 1024 needs a second, empty round.
            tails[c].insert(tails[c].end(), chunk.begin(), chunk.begin() + long(done));
        }
    }
    // front() is valid because the case without resamplers has already returned.
    std::size_t frames = tails.front().size();
    for (const auto &tail : tails)
        frames = std::min(frames, tail.size());
    for (auto &tail : tails)
        tail.resize(frames);
    output.channels = std::move(tails);
    return output;
}

AudioConverterFactory SoxrAudioConverter::factory()
{
    // Formats the constructor refuses make the factory call throw its Error; no null pointer is
    // returned.
    return [](const AudioFormat &from, const AudioFormat &to) -> std::unique_ptr<AudioConverter> {
        return std::make_unique<SoxrAudioConverter>(from, to);
    };
}

} // namespace ondrix
