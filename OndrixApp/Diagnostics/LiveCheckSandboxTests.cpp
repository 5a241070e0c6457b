// The live check's sandbox: held while its run goes on, and removed with what its rows left
// outside it when the run ended or was killed, and nothing else.

#include "OndrixApp/Diagnostics/HeldFolder.h"
#include "OndrixApp/Diagnostics/LiveCheckSandbox.h"
#include "OndrixCore/Foundation/FileDescriptor.h"
#include "OndrixSystem/TaskCatalog/TaskCatalog.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

using namespace ondrix;
namespace fs = std::filesystem;

namespace {

// A sandbox as a killed run leaves it: a file of a row's, the calendar row's record of an event
// in a calendar of the user's (reached through a link, as a synchronised folder is), a calendar
// it made in a calendar folder it made, and the editor's copy of a sandbox file.
struct KilledRun
{
    fs::path sandbox;
    fs::path userEvent, madeCalendar, madeRoot, backup;
};

KilledRun leaveRun(const fs::path &dir, const std::string &time, const std::string &digits)
{
    KilledRun run;
    run.sandbox = dir / "workspace" / ("ondrix-live-check-" + time);
    test::writeFile(run.sandbox / "landing-page/index.html", "<h1>Built by Ondrix</h1>");
    run.userEvent = dir / ("calendars-link/work/ondrix-check-" + digits + ".ics");
    test::writeFile(dir / ("synced/work/ondrix-check-" + digits + ".ics"), "BEGIN:VCALENDAR");
    run.madeRoot = dir / ("made-root-" + digits);
    run.madeCalendar = run.madeRoot / ("ondrix-check-" + digits);
    test::writeFile(run.madeCalendar / "displayname", "Ondrix");
    test::writeFile(run.madeCalendar / ("ondrix-check-" + digits + ".ics"), "BEGIN:VCALENDAR");
    test::writeFile(run.sandbox / TaskCatalog::kCalendarRecord,
                    "event " + run.userEvent.string() + "\nroot " + run.madeRoot.string() +
                        "\ncalendar " + run.madeCalendar.string() + "\nevent " +
                        (run.madeCalendar / ("ondrix-check-" + digits + ".ics")).string() + "\n");
    run.backup = dir / "data/backups/2026-12-18T01-00-00Z" /
                 (run.sandbox / "landing-page/index.html").relative_path();
    test::writeFile(run.backup, "<h1>Hello from Ondrix</h1>");
    return run;
}

} // namespace

TEST(LiveCheckSandbox, ARunningCheckKeepsItsSandboxAndAKilledOnesGoesWithWhatItMadeElsewhere)
{
    test::TempDir dir;
    test::writeFile(dir / "synced/work/displayname", "Work");
    fs::create_directory_symlink(dir / "synced", dir / "calendars-link");
    const fs::path backups = dir / "data/backups";

    const KilledRun killed = leaveRun(dir.path(), "1700000000", "1234");
    const KilledRun running = leaveRun(dir.path(), "1700000100", "5678");
    const FileDescriptor held = holdFolder(running.sandbox);
    ASSERT_TRUE(held.isValid());
    // Of the user's: a backup of another file in the same minute, a folder of that name that is
    // a link, and what only looks like the row's.
    test::writeFile(backups / "2026-12-18T01-00-00Z/home/notes.txt", "mine");
    test::writeFile(dir / "elsewhere/keep.txt", "mine");
    fs::create_directory_symlink(dir / "elsewhere", dir / "workspace/ondrix-live-check-1");
    test::writeFile(dir / "workspace/ondrix-live-check-notes/keep.txt", "mine");

    removeLeftoverLiveCheckSandboxes(dir / "workspace", backups);

    EXPECT_FALSE(fs::exists(killed.sandbox));
    EXPECT_FALSE(fs::exists(dir / "synced/work/ondrix-check-1234.ics"));
    EXPECT_TRUE(fs::exists(dir / "synced/work/displayname"));
    EXPECT_FALSE(fs::exists(killed.madeRoot));
    EXPECT_FALSE(fs::exists(killed.backup));
    EXPECT_EQ(test::readFile(backups / "2026-12-18T01-00-00Z/home/notes.txt"), "mine");

    EXPECT_TRUE(fs::exists(running.sandbox / "landing-page/index.html"));
    EXPECT_TRUE(fs::exists(dir / "synced/work/ondrix-check-5678.ics"));
    EXPECT_TRUE(fs::exists(running.madeCalendar / "displayname"));
    EXPECT_TRUE(fs::exists(running.backup));

    EXPECT_TRUE(fs::is_symlink(dir / "workspace/ondrix-live-check-1"));
    EXPECT_EQ(test::readFile(dir / "elsewhere/keep.txt"), "mine");
    EXPECT_EQ(test::readFile(dir / "workspace/ondrix-live-check-notes/keep.txt"), "mine");

    // The run ends: its own removal takes the rest, and the folders that held only its backups.
    removeLiveCheckSandbox(running.sandbox, backups);
    EXPECT_FALSE(fs::exists(running.sandbox));
    EXPECT_FALSE(fs::exists(dir / "synced/work/ondrix-check-5678.ics"));
    EXPECT_FALSE(fs::exists(running.madeRoot));
    EXPECT_EQ(test::entryNames(backups / "2026-12-18T01-00-00Z"), std::vector<std::string>{"home"});
}

TEST(LiveCheckSandbox, ARecordNamesOnlyWhatTheCalendarRowMakes)
{
    test::TempDir dir;
    const fs::path sandbox = dir / "ondrix-live-check-1";
    test::writeFile(dir / "users/meeting.ics", "BEGIN:VCALENDAR");
    test::writeFile(dir / "users/ondrix-check-12345.ics", "BEGIN:VCALENDAR");
    test::writeFile(dir / "users/calendar/displayname", "Home");
    test::writeFile(dir / "users/ondrix-check-1234/keep.txt", "mine");
    fs::create_directory_symlink(dir / "users/calendar", dir / "users/ondrix-check-4321");
    test::writeFile(sandbox / TaskCatalog::kCalendarRecord,
                    "event " + (dir / "users/meeting.ics").string() + "\nevent " +
                        (dir / "users/ondrix-check-12345.ics").string() + "\ncalendar " +
                        (dir / "users/calendar").string() + "\ncalendar " +
                        (dir / "users/ondrix-check-4321").string() +
                        "\nevent users/ondrix-check-1111.ics\nroot " + (dir / "users").string() +
                        "\n");

    removeLiveCheckSandbox(sandbox, dir / "backups");
    EXPECT_FALSE(fs::exists(sandbox));
    EXPECT_TRUE(fs::exists(dir / "users/meeting.ics"));
    EXPECT_TRUE(fs::exists(dir / "users/ondrix-check-12345.ics"));
    EXPECT_TRUE(fs::exists(dir / "users/calendar/displayname"));
    EXPECT_TRUE(fs::is_symlink(dir / "users/ondrix-check-4321"));
    EXPECT_TRUE(fs::exists(dir / "users/ondrix-check-1234/keep.txt"));
}

TEST(LiveCheckSandbox, RunsStartedInTheSameSecondGetSandboxesOfTheirOwnAndLeaveNoFolderTheyMade)
{
    test::TempDir dir;
    // The workspace and the folder above it are not there yet; the backup folder is.
    const fs::path workspace = dir / "home/Projects/OndrixProjects";
    const fs::path backups = dir / "data/backups";
    fs::create_directories(dir / "home");

    LiveCheckSandbox first = makeLiveCheckSandbox(workspace, 1700000000);
    LiveCheckSandbox second = makeLiveCheckSandbox(workspace, 1700000000);
    ASSERT_TRUE(first.lock.isValid());
    ASSERT_TRUE(second.lock.isValid());
    EXPECT_NE(first.path, second.path);
    for (const LiveCheckSandbox *sandbox : {&first, &second}) {
        EXPECT_EQ(sandbox->path.parent_path(), workspace);
        const std::string name = sandbox->path.filename().string();
        EXPECT_EQ(name.rfind("ondrix-live-check-1700000000-", 0), 0u) << name;
        EXPECT_EQ(name.size(), std::string("ondrix-live-check-1700000000-").size() + 6) << name;
    }
    EXPECT_EQ(first.madeAbove, (std::vector<fs::path>{workspace, dir / "home/Projects"}));

    // Both are held: a start now takes neither for a killed run's.
    test::writeFile(first.path / "todo.txt", "hello");
    removeLeftoverLiveCheckSandboxes(workspace, backups);
    EXPECT_TRUE(fs::exists(first.path / "todo.txt"));
    EXPECT_TRUE(fs::exists(second.path));

    // The editor's copy of a sandbox file: with the run's end its folder goes, and the backup
    // folder the run's editor made.
    test::writeFile(backups / "2026-12-18T01-00-00Z" / (first.path / "todo.txt").relative_path(),
                    "hello");
    removeLiveCheckSandbox(first, backups);
    EXPECT_FALSE(fs::exists(first.path));
    EXPECT_FALSE(fs::exists(backups));
    // The other run's sandbox still holds the workspace.
    EXPECT_TRUE(fs::exists(workspace));

    // A run that was killed lets go: the next start removes its sandbox.
    second.lock = FileDescriptor();
    removeLeftoverLiveCheckSandboxes(workspace, backups);
    EXPECT_FALSE(fs::exists(second.path));

    // A run alone takes the folders it made with it at its end, and only those.
    fs::remove(workspace);
    fs::remove(dir / "home/Projects");
    const LiveCheckSandbox alone = makeLiveCheckSandbox(workspace, 1700000001);
    ASSERT_TRUE(fs::exists(alone.path));
    removeLiveCheckSandbox(alone, backups);
    EXPECT_EQ(test::entryNames(dir / "home"), std::vector<std::string>{});
}
