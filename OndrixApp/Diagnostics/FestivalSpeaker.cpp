#include "OndrixApp/Diagnostics/FestivalSpeaker.h"

#include "OndrixCore/Foundation/Error.h"
#include "OndrixCore/Foundation/FileDescriptor.h"
#include "OndrixCore/Foundation/Sleep.h"
#include "OndrixCore/Foundation/Text.h"
#include "OndrixSystem/Process/ProcessRunner.h"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace ondrix {

namespace {

constexpr std::string_view kWavePrefix = "ondrix-speech-";
constexpr std::string_view kWaveSuffix = ".wav";
// The characters mkstemps puts between them.
constexpr size_t kWaveUniqueLength = 6;

std::filesystem::path folderOrSystems(std::filesystem::path folder)
{
    std::error_code failed;
    if (folder.empty())
        folder = std::filesystem::temp_directory_path(failed);
    if (folder.empty())
        folder = "/tmp";
    return folder;
}

bool isWaveName(std::string_view name)
{
    if (name.size() != kWavePrefix.size() + kWaveUniqueLength + kWaveSuffix.size() ||
        !name.starts_with(kWavePrefix) || !name.ends_with(kWaveSuffix))
        return false;
    const std::string_view unique = name.substr(kWavePrefix.size(), kWaveUniqueLength);
    return std::all_of(unique.begin(), unique.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

// A new, empty file of our own in `folder` that goes away with the object, locked for as long as
// the object lives.
class TemporaryWave final
{
public:
    explicit TemporaryWave(const std::filesystem::path &folder)
    {
        // mkstemps makes it exclusively, readable by us alone, under a name nobody can guess.
        std::string pattern = (folder / (std::string(kWavePrefix) + "XXXXXX.wav")).string();
        m_file = FileDescriptor(::mkstemps(pattern.data(), int(kWaveSuffix.size())));
        if (!m_file.isValid())
            throw Error("Couldn't make a file for the speech in " + folder.string() + ": " +
                        std::system_category().message(errno));
        m_path = pattern;
        // The lock stays with the file's open description: the synthesizer writes into the same
        // file, and a later start leaves it alone while this speaker lives.
        ::flock(m_file.get(), LOCK_EX);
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
    FileDescriptor m_file;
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
    const TemporaryWave wave(folderOrSystems(m_temporaryFolder));
    runToEnd(m_programs.synthesizer, {"-o", wave.path().string()}, text, stop);
    runToEnd(m_programs.player, {wave.path().string()}, std::nullopt, stop);
}

void FestivalSpeaker::removeLeftovers(std::filesystem::path temporaryFolder)
{
    const std::filesystem::path folder = folderOrSystems(std::move(temporaryFolder));
    std::error_code failed;
    for (std::filesystem::directory_iterator it(folder, failed), end; !failed && it != end;
         it.increment(failed)) {
        const std::filesystem::path path = it->path();
        if (!isWaveName(path.filename().string()))
            continue;
        // Only a file of this user's, never through a link, that no speaker holds; and still the
        // file of that name once the lock is had. Opened without waiting: the temporary folder is
        // shared, and a pipe put there under such a name would hold a plain open until another
        // program wrote to it.
        const FileDescriptor file(
            ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat held = {}, named = {};
        if (!file.isValid() || ::fstat(file.get(), &held) != 0 || !S_ISREG(held.st_mode) ||
            held.st_uid != ::getuid() || ::flock(file.get(), LOCK_EX | LOCK_NB) != 0 ||
            ::lstat(path.c_str(), &named) != 0 || named.st_dev != held.st_dev ||
            named.st_ino != held.st_ino)
            continue;
        ::unlink(path.c_str());
    }
}

} // namespace ondrix
