// Who may read what the diagnostic modes and the event log write: a new report, picture or log
// is the user's alone whatever the umask allows, and one that was already there keeps the mode
// its owner gave it.

#include "OndrixApp/Diagnostics/LiveCheckReport.h"
#include "OndrixApp/Diagnostics/SelfTestResult.h"
#include "OndrixApp/Diagnostics/Snapshots.h"
#include "OndrixApp/Services/EventLog.h"
#include "tests/support/FileModes.h"
#include "tests/support/QtTestEnvironment.h"
#include "tests/support/TempDir.h"

#include <QLabel>
#include <chrono>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

using namespace ondrix;

namespace {

using test::modeOf;
using test::ScopedUmask;

struct Writer
{
    const char *name;
    std::function<void(const std::filesystem::path &)> write;
    bool appends = false; // adds to a file that is there (through a link too) instead of replacing
};

const Writer kWriters[] = {
    {"live-check report",
     [](const std::filesystem::path &file) {
         LiveCheckReport report(file);
         report.record("claude_basic", "pass", "the model's reply");
     }},
    {"self-test report",
     [](const std::filesystem::path &file) {
         EXPECT_TRUE(writeSelfTestReport(file, {{"remove_key", true, ""}}));
     }},
    {"event log", [](const std::filesystem::path &file) { EventLog::append(file, "1.0 line\n"); },
     true},
    {"snapshot",
     [](const std::filesystem::path &file) {
         qttest::awaitTask([](std::filesystem::path to) -> QCoro::Task<bool> {
             co_await Snapshots::shot(new QLabel(QStringLiteral("shot")), QSize(40, 20), false,
                                      std::move(to), std::chrono::milliseconds(0));
             co_return true;
         }(file));
     }},
};

} // namespace

TEST(ReportModes, ANewFileIsTheUsersAloneUnderAnyUmask)
{
    const struct
    {
        mode_t umask;
        mode_t expected;
    } cases[] = {{0077, 0600}, {0022, 0600}, {0002, 0600}, {0277, 0400}};
    for (const Writer &writer : kWriters) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(writer.name) + ", umask " + test::octalMode(c.umask));
            test::TempDir dir;
            const std::filesystem::path file = dir / "out";
            {
                const ScopedUmask mask(c.umask);
                writer.write(file);
            }
            ASSERT_TRUE(std::filesystem::exists(file));
            EXPECT_EQ(modeOf(file), c.expected);
        }
    }
}

TEST(ReportModes, AnExistingFileKeepsItsModeAndALinkIsReplacedNotFollowed)
{
    for (const Writer &writer : kWriters) {
        for (const mode_t given : {mode_t(0644), mode_t(0640), mode_t(0600)}) {
            SCOPED_TRACE(std::string(writer.name) + ", mode " + test::octalMode(given));
            test::TempDir dir;
            const std::filesystem::path file = dir / "out";
            test::writeFile(file, "");
            ASSERT_EQ(::chmod(file.c_str(), given), 0);
            const ScopedUmask mask(0077);
            writer.write(file);
            EXPECT_EQ(modeOf(file), given);
        }
        if (writer.appends)
            continue;
        SCOPED_TRACE(std::string(writer.name) + " at a link");
        test::TempDir dir;
        test::writeFile(dir / "target", "the user's");
        ASSERT_EQ(::chmod((dir / "target").c_str(), 0644), 0);
        std::filesystem::create_symlink(dir / "target", dir / "out");
        const ScopedUmask mask(0022);
        writer.write(dir / "out");
        EXPECT_FALSE(std::filesystem::is_symlink(dir / "out"));
        EXPECT_EQ(modeOf(dir / "out"), 0600u);
        EXPECT_EQ(test::readFile(dir / "target"), "the user's");
    }
}
