#pragma once
// A speaker made of two programs: festival's text2wave turns the text into a WAV file in the
// temporary folder, and paplay plays that file to the sound server's default output. The file is
// private to the user, locked (flock) while it is in use, and removed once played; a file of a
// speaker that was killed meanwhile is no longer locked, which is how removeLeftovers() tells it
// from one in use. Thread-safe: calls are independent.

#include "OndrixApp/Diagnostics/Speaker.h"

#include <filesystem>

namespace ondrix {

class FestivalSpeaker final : public Speaker
{
public:
    struct Programs
    {
        std::string synthesizer = "/usr/bin/text2wave"; // takes the text on standard input
        std::string player = "/usr/bin/paplay";         // takes the WAV file
    };

    // The system's programs and temporary folder.
    FestivalSpeaker();
    // `temporaryFolder` empty: the system's (TMPDIR, else /tmp).
    explicit FestivalSpeaker(Programs programs, std::filesystem::path temporaryFolder = {});

    // Runs the synthesizer, then the player, each to its end with no time limit. Throws Error
    // with the program's output when one cannot be run or fails.
    void say(const std::string &text, std::stop_token stop) override;

    // Removes the files of speakers that were killed while they spoke: "ondrix-speech-", six
    // letters or digits and ".wav" in `temporaryFolder` (empty: the system's), files of this
    // user's (not links) that no speaker holds. Blocks briefly on the disk; never throws.
    static void removeLeftovers(std::filesystem::path temporaryFolder = {});

private:
    const Programs m_programs;
    const std::filesystem::path m_temporaryFolder;
};

} // namespace ondrix
