// The dictation test's output: written like a report, never through a link at its name.

#include "OndrixApp/Services/DictationOutput.h"
#include "tests/support/FileModes.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace ondrix;

namespace {

using test::modeOf;
using test::ScopedUmask;

} // namespace

TEST(DictationOutput, ALinkAtTheNameIsReplacedAndWhatItPointsToKept)
{
    test::TempDir dir;
    test::writeFile(dir / "users-notes.txt", "the user's notes");
    const std::filesystem::path out = dir / "transcript.txt";
    std::filesystem::create_symlink(dir / "users-notes.txt", out);
    // A link to a name where nothing is yet: nothing is made there either.
    const std::filesystem::path dangling = dir / "dangling.txt";
    std::filesystem::create_symlink(dir / "nowhere.txt", dangling);

    {
        // Under this umask a file created with the usual 0666 would end up 0644, so the 0600
        // expected below has to come from the writer's own choice of mode.
        const ScopedUmask mask(0022);
        EXPECT_TRUE(writeDictationOutput(out.string(), "testing ondrix dictation"));
        EXPECT_TRUE(writeDictationOutput(dangling.string(), "heard"));
    }

    // Needed besides the content check: reading through a link that was still there would show the
    // same text.
    EXPECT_FALSE(std::filesystem::is_symlink(out));
    EXPECT_EQ(test::readFile(out), "testing ondrix dictation");
    EXPECT_EQ(modeOf(out), 0600u);
    EXPECT_EQ(test::readFile(dir / "users-notes.txt"), "the user's notes");
    EXPECT_FALSE(std::filesystem::is_symlink(dangling));
    EXPECT_EQ(test::readFile(dangling), "heard");
    EXPECT_FALSE(std::filesystem::exists(dir / "nowhere.txt"));
}

TEST(DictationOutput, AnOldFileIsReplacedWholeAndKeepsItsMode)
{
    test::TempDir dir;
    const std::filesystem::path out = dir / "transcript.txt";
    test::writeFile(out, "a much longer transcript of an earlier run");
    // Differs from the 0600 a new file gets, so the mode check below can tell a kept mode from a
    // fresh one.
    ASSERT_EQ(::chmod(out.c_str(), 0644), 0);
    EXPECT_TRUE(writeDictationOutput(out.string(), "short"));
    // The new text is shorter than the old, so any leftover tail would show here.
    EXPECT_EQ(test::readFile(out), "short");
    EXPECT_EQ(modeOf(out), 0644u);
    // A single entry also proves that no temporary file stays behind after the rename.
    EXPECT_EQ(test::entryNames(dir.path()), std::vector<std::string>{"transcript.txt"});
}

TEST(DictationOutput, NoFolderIsMadeForIt)
{
    test::TempDir dir;
    // A regular file in the place of the folder: the path cannot be resolved, which has to come
    // back as false just like a missing folder.
    test::writeFile(dir / "file", "");
    EXPECT_FALSE(writeDictationOutput((dir / "file" / "out.txt").string(), "heard"));
    EXPECT_FALSE(writeDictationOutput((dir / "missing" / "out.txt").string(), "heard"));
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}
