/*
 * Opens a sound file through libsndfile and hands out its frames block by block, turning the
 * library's interleaved samples into one array per channel while the frame position moves along
 * with the file handle.
 */
#include "Platform/Speech/AudioFileReader.h"

#include "OndrixCore/Foundation/Error.h"

#include <sndfile.h>
#include <vector>

namespace ondrix {

AudioFileReader::AudioFileReader(const std::string &path) : m_path(path)
{
    SF_INFO info{};
    m_file = sf_open(path.c_str(), SFM_READ, &info);
    if (!m_file)
        throw Error("The audio file " + path + " could not be opened: " + sf_strerror(nullptr));
    if (info.samplerate <= 0 || info.channels <= 0) {
        // The destructor does not run for an object whose constructor throws, so the handle is
        // closed here.
        sf_close(m_file);
        throw Error("The audio file " + path + " has no sound to read.");
    }
    m_format = AudioFormat{double(info.samplerate), info.channels};
    m_length = info.frames;
}

AudioFileReader::~AudioFileReader()
{
    sf_close(m_file);
}

AudioBuffer AudioFileReader::read(std::size_t frames)
{
    const auto channelCount = std::size_t(m_format.channelCount);
    std::vector<float> interleaved(frames * channelCount);
    // Counts frames, not single samples; near the end of the file fewer than asked come back, and
    // 0 gives channels of length 0.
    const sf_count_t got = sf_readf_float(m_file, interleaved.data(), sf_count_t(frames));
    if (got < 0 || sf_error(m_file) != SF_ERR_NO_ERROR)
        throw Error("The audio file " + m_path + " could not be read: " + sf_strerror(m_file));
    m_position += got;

    AudioBuffer buffer;
    buffer.format = m_format;
    buffer.channels.assign(channelCount, std::vector<float>(std::size_t(got)));
    for (std::size_t frame = 0; frame < std::size_t(got); ++frame) {
        // With two channels, frame 3 of channel 1 comes from index 3 * 2 + 1 = 7.
        for (std::size_t channel = 0; channel < channelCount; ++channel)
            buffer.channels[channel][frame] = interleaved[frame * channelCount + channel];
    }
    return buffer;
}

} // namespace ondrix
