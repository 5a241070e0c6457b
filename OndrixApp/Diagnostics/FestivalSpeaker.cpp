#include "OndrixApp/Diagnostics/FestivalSpeaker.h"

#include "OndrixCore/Foundation/Error.h"
#include "OndrixCore/Foundation/FileDescriptor.h"
#include "OndrixCore/Foundation/Sleep.h"
#include "OndrixCore/Foundation/Text.h"
#include "OndrixSystem/Process/ProcessRunner.h"

#include <cstdlib>
#include <system_error>

namespace ondrix {

namespace {

// A new, empty file of our own in `folder` that goes away with the object.
class TemporaryWave final
{
public:
    explicit TemporaryWave(const std::filesystem::path &folder)
    {
        // mkstemps makes it exclusively, readable by us alone, under a name nobody can guess.
        std::string pattern = (folder / "ondrix-speech-XXXXXX.wav").string();
        FileDescriptor file(::mkstemps(pattern.data(), 4));
        if (!file.isValid())
            throw Error("Couldn't make a file for the speech in " + folder.string() + ": " +
                        std::system_category().message(errno));
        m_path = pattern;
    }
    ~TemporaryWave()
    {
        std::error_code ignored;
        std::filesystem::remove(m_path, ignored);
    }
    TemporaryWave(const TemporaryWave &) = delete;
    TemporaryWave &operator=(const TemporaryWave &) = delete;

    const std::filesystem::path &path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// Runs one program to its end; throws Error with what it said when it cannot run or fails.
void runToEnd(const std::string &program, const std::vector<std::string> &arguments,
              const std::optional<std::string> &input, std::stop_token stop)
{
    const ProcessResult result = runProcess(program, arguments, kLongestWait, input, stop);
    if (result.status == 0)
        return;
    std::string output = trimmingWhitespaceAndNewlines(result.output);
    if (output.empty())
        output = result.status ? program + " ended with status " + std::to_string(*result.status)
                               : "Couldn't run " + program;
    throw Error(output);
}

} // namespace

FestivalSpeaker::FestivalSpeaker() : FestivalSpeaker(Programs()) {}

FestivalSpeaker::FestivalSpeaker(Programs programs, std::filesystem::path temporaryFolder)
    : m_programs(std::move(programs)), m_temporaryFolder(std::move(temporaryFolder))
{}

void FestivalSpeaker::say(const std::string &text, std::stop_token stop)
{
    std::error_code failed;
    std::filesystem::path folder = m_temporaryFolder;
    if (folder.empty())
        folder = std::filesystem::temp_directory_path(failed);
    if (folder.empty())
        folder = "/tmp";
    const TemporaryWave wave(folder);
    runToEnd(m_programs.synthesizer, {"-o", wave.path().string()}, text, stop);
    runToEnd(m_programs.player, {wave.path().string()}, std::nullopt, stop);
}

} // namespace ondrix
