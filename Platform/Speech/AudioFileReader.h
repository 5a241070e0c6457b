#pragma once
// Reads the sound of an audio file (WAV, FLAC, Ogg and the other formats libsndfile knows) as
// float buffers in the file's own rate and channel count. Confined to one thread at a time.

#include "Platform/Speech/AudioBuffer.h"

#include <cstdint>
#include <string>

struct sf_private_tag;

namespace ondrix {

class AudioFileReader final
{
public:
    // Opens `path` for reading. Throws Error naming the file when it cannot be opened or is not
    // a sound file.
    explicit AudioFileReader(const std::string &path);
    ~AudioFileReader();
    AudioFileReader(const AudioFileReader &) = delete;
    AudioFileReader &operator=(const AudioFileReader &) = delete;

    // The file's sample rate and channel count: the format of every buffer read.
    AudioFormat processingFormat() const { return m_format; }
    // The number of frames in the file, and the frame the next read starts at.
    std::int64_t length() const { return m_length; }
    std::int64_t framePosition() const { return m_position; }

    // Reads up to `frames` frames from framePosition() on and moves past them; an empty buffer
    // at the end of the file. Throws Error when reading fails.
    AudioBuffer read(std::size_t frames);

private:
    std::string m_path;
    sf_private_tag *m_file = nullptr;
    AudioFormat m_format;
    std::int64_t m_length = 0;
    std::int64_t m_position = 0;
};

} // namespace ondrix
