// The speaker's two programs, played by scripts of the test's own that keep what they were given:
// the text goes to the synthesizer, the file it made (held by the speaker meanwhile) to the
// player, and the file never outlives the call; what a killed speaker left goes at the next start,
// and nothing else there holds that start up.

#include "OndrixApp/Diagnostics/FestivalSpeaker.h"
#include "OndrixCore/Foundation/Error.h"
#include "OndrixCore/Foundation/FileDescriptor.h"
#include "tests/support/TempDir.h"

#include <chrono>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>

using namespace ondrix;

namespace {

// Writes an executable shell script.
std::string script(const std::filesystem::path &path, const std::string &body)
{
    test::writeFile(path, "#!/bin/sh\n" + body);
    // The scripts are started as programs in their own right, which needs the execute permission.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path.string();
}

} // namespace

TEST(FestivalSpeaker, SpeaksThroughAPrivateFileThatGoesAfterwards)
{
    test::TempDir dir;
    // The scripts' records lie outside the spool folder, so that whatever is found in the spool
    // came from the speaker.
    const auto log = dir / "log";
    std::filesystem::create_directories(log);
    // Exits with 9 unless the first argument is -o, then records the text from standard input, the
    // file's mode and its lock. The flock command opens the file anew, so the speaker's lock keeps
    // it out and "held" is written; "free" would mean that no lock was there. The fake speech is
    // written last, into the same file.
    const std::string synthesizer =
        script(dir / "text2wave", "[ \"$1\" = -o ] || exit 9\n"
                                  "cat > '" +
                                      (log / "said").string() +
                                      "'\n"
                                      "stat -c %a \"$2\" > '" +
                                      (log / "mode").string() +
                                      "'\n"
                                      // Whether the speaker holds the file while it is in use.
                                      "flock -n \"$2\" true && echo free > '" +
                                      (log / "lock").string() + "' || echo held > '" +
                                      (log / "lock").string() +
                                      "'\n"
                                      "printf 'RIFF-speech' > \"$2\"\n");
    const std::string failingSynthesizer =
        script(dir / "broken-text2wave", "echo 'SIOD ERROR: no voice' >&2\nexit 3\n");
    // Copies the file as well as noting its path, because the file is gone by the time say()
    // returns.
    const std::string player =
        script(dir / "paplay", "echo \"$1\" > '" + (log / "played-path").string() +
                                   "'\ncp \"$1\" '" + (log / "played").string() + "'\n");
    const std::string failingPlayer =
        script(dir / "broken-paplay", "echo 'Connection refused' >&2\nexit 1\n");

    struct Case
    {
        const char *name;
        FestivalSpeaker::Programs programs;
        // For the missing synthesizer there is neither output nor an exit status, so the text
        // expected is the speaker's own "Couldn't run".
        std::optional<std::string> error; // part of the error's description; none: it spoke
        bool played;
    };
    const Case cases[] = {
        {"both programs work", {synthesizer, player}, std::nullopt, true},
        {"the synthesizer fails", {failingSynthesizer, player}, "SIOD ERROR: no voice", false},
        {"the synthesizer is missing", {(dir / "missing").string(), player}, "Couldn't run", false},
        {"the player fails", {synthesizer, failingPlayer}, "Connection refused", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied for each row: a "played" left by the first row would otherwise be taken for
        // playback in the failing ones.
        std::filesystem::remove_all(log);
        std::filesystem::create_directories(log);
        const auto spool = dir / "spool";
        std::filesystem::create_directories(spool);

        FestivalSpeaker speaker(c.programs, spool);
        std::optional<std::string> error;
        try {
            speaker.say("Testing Ondrix dictation. One, two, three.", {});
        } catch (const Error &failure) {
            // Only Error is caught, so an exception of another type fails the test.
            error = failure.description();
        }

        if (c.error) {
            ASSERT_TRUE(error);
            EXPECT_NE(error->find(*c.error), std::string::npos) << *error;
        } else {
            EXPECT_EQ(error, std::nullopt);
        }
        // A row that plays nothing leaves no such file, and the comparison counts on readFile()
        // giving an empty string for it.
        EXPECT_EQ(test::readFile(log / "played"), c.played ? "RIFF-speech" : "");
        if (c.played) {
            EXPECT_EQ(test::readFile(log / "said"), "Testing Ondrix dictation. One, two, three.");
            EXPECT_EQ(test::readFile(log / "mode"), "600\n");
            EXPECT_EQ(test::readFile(log / "lock"), "held\n");
            const std::string playedPath = test::readFile(log / "played-path");
            EXPECT_EQ(playedPath.rfind((spool / "ondrix-speech-").string(), 0), 0u) << playedPath;
        }
        // Holds for the failing rows too: the temporary file is removed by its object's
        // destructor, which also runs when say() throws.
        EXPECT_EQ(test::entryNames(spool), std::vector<std::string>{});
        std::filesystem::remove_all(spool);
    }
}

TEST(FestivalSpeaker, TheNextStartRemovesOnlyTheFilesOfSpeakersThatWereKilled)
{
    test::TempDir dir;
    const auto spool = dir / "spool";
    // A killed speaker's file, one a speaker holds now, and what only looks like theirs.
    test::writeFile(spool / "ondrix-speech-Ab12Cd.wav", "RIFF-killed");
    test::writeFile(spool / "ondrix-speech-Ef34Gh.wav", "RIFF-speaking");
    // A flock lock belongs to the open file description, not to the process. The descriptor that
    // removeLeftovers() opens for itself is therefore refused the lock, although this same process
    // holds it.
    const FileDescriptor held(::open((spool / "ondrix-speech-Ef34Gh.wav").c_str(), O_RDONLY));
    ASSERT_EQ(::flock(held.get(), LOCK_EX | LOCK_NB), 0);
    test::writeFile(spool / "ondrix-speech-notes.wav.txt", "mine");
    // Right prefix and suffix, but eight characters between them where six are required: 26
    // characters in all instead of 24.
    test::writeFile(spool / "ondrix-speech-toolong1.wav", "mine");
    test::writeFile(dir / "elsewhere.wav", "mine");
    // The link's name fits the pattern, so only the refusal to open through links keeps it.
    // Neither the link nor the file it points to may go.
    std::filesystem::create_symlink(dir / "elsewhere.wav", spool / "ondrix-speech-Ij56Kl.wav");

    FestivalSpeaker::removeLeftovers(spool);

    EXPECT_EQ(
        test::entryNames(spool),
        (std::vector<std::string>{"ondrix-speech-Ef34Gh.wav", "ondrix-speech-Ij56Kl.wav",
                                  "ondrix-speech-notes.wav.txt", "ondrix-speech-toolong1.wav"}));
    EXPECT_EQ(test::readFile(dir / "elsewhere.wav"), "mine");
}

TEST(FestivalSpeaker, APipeUnderASpeakersNameInTheSharedFolderHoldsUpNoStart)
{
    test::TempDir dir;
    // Six letters and digits in the middle, so the name passes the check and the pipe really gets
    // opened.
    const std::filesystem::path pipe = dir / "ondrix-speech-Mn78Op.wav";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);

    // Run on a thread of its own, so that an open that blocks can be noticed here instead of
    // hanging the test.
    std::future<void> removing =
        std::async(std::launch::async, [&dir] { FestivalSpeaker::removeLeftovers(dir.path()); });
    // The limit is reached only when the call hangs; otherwise the wait ends as soon as
    // removeLeftovers() returns.
    const bool returned = removing.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    // Opening a pipe for reading blocks until a writer opens it, and the destructor of a future
    // from std::async waits for its thread. Without a writer a failing run would never end.
    if (!returned) {
        // A writer lets the waiting open through, so that the test ends.
        const FileDescriptor writer(::open(pipe.c_str(), O_WRONLY | O_NONBLOCK));
        removing.wait();
    }
    EXPECT_TRUE(returned);
    // The pipe stays, since only regular files are removed.
    EXPECT_EQ(test::entryNames(dir.path()), std::vector<std::string>{"ondrix-speech-Mn78Op.wav"});
}
