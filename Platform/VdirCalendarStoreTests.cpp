// The calendar folder: what it writes (escaped iCalendar, private files, folders named by UUID),
// how repeating events, exclusions, moved occurrences and floating times read back, and where
// the folder is and when access is full.

#include "OndrixCore/Foundation/UUID.h"
#include "Platform/VdirCalendarStore.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <ostream>
#include <sys/stat.h>

namespace ondrix {

// GoogleTest finds this by argument-dependent lookup, so it has to stand in the event's own
// namespace and not in the unnamed one below. It leaves out the notes and the calendar's title:
// two events that differ only there print alike in a failure message.
inline void PrintTo(const StoredEvent &event, std::ostream *out)
{
    *out << "{\"" << event.title << "\", " << event.start.iso8601() << " - " << event.end.iso8601()
         << (event.isAllDay ? ", all day" : "") << ", \"" << event.location << "\", "
         << event.calendarIdentifier << "}";
}

namespace {

namespace fs = std::filesystem;

// A literal that does not parse throws from value() and fails the test at once, instead of being
// compared as some other date.
Date at(const char *iso)
{
    return Date::fromISO8601(iso).value();
}

mode_t modeOf(const fs::path &path)
{
    // Zeroed first, because the result of stat is not looked at: for a path that is missing the
    // mode stays 0, which matches neither 0700 nor 0600.
    struct stat info
    {
    };
    ::stat(path.c_str(), &info);
    // Drops the file type but keeps the setuid, setgid and sticky bits with the permissions: a
    // folder's 040700 becomes 0700, while 042700 becomes 02700 and fails the comparison.
    return info.st_mode & 07777;
}

// The direct children only, in no particular order, so callers count or filter them first. Hidden
// names are included, which is how staged leftovers would show up. Throws when the folder does not
// exist.
std::vector<fs::path> entries(const fs::path &folder)
{
    std::vector<fs::path> found;
    for (const auto &entry : fs::directory_iterator(folder))
        found.push_back(entry.path());
    return found;
}

// The order of the members matters: the store takes its root from `dir`, so it must be declared
// after it, and the time zone is set before the store is built. They are destroyed in reverse, the
// store first.
class VdirCalendarStoreTest : public ::testing::Test
{
protected:
    test::TempDir dir;
    // One hour ahead of UTC until 30 March 2025, two hours after it, so a floating time wrongly
    // read as UTC gives a different instant.
    test::ScopedEnv zone{"TZ", "Europe/Berlin"};
    VdirCalendarStore store{dir / "calendars"};
};

TEST_F(VdirCalendarStoreTest, NewCalendarsAreFoldersNamedByUUIDNeverByTheirTitle)
{
    ASSERT_EQ(store.authorization(), CalendarAuthorization::fullAccess);
    // Used as a path below the root, this title would climb two levels and leave `dir` altogether.
    const auto made = store.makeCalendar("../../Escape/Plans", "#AF52DE");
    ASSERT_TRUE(made);

    const auto folders = entries(store.root());
    ASSERT_EQ(folders.size(), 1u) << "nothing staged is left, nothing lands elsewhere";
    const std::string name = folders[0].filename().string();
    EXPECT_TRUE(UUID::parse(name).has_value()) << name;
    EXPECT_EQ(made->identifier, name);
    EXPECT_EQ(modeOf(folders[0]), 0700u);
    EXPECT_EQ(test::readFile(folders[0] / "displayname"), "../../Escape/Plans");
    EXPECT_EQ(test::readFile(folders[0] / "color"), "#AF52DE");
    EXPECT_EQ(store.calendars(),
              (std::vector<StoredCalendar>{{name, "../../Escape/Plans", "#AF52DE"}}));
    // Only the root itself is in `dir`, so nothing was written one level above it either.
    EXPECT_EQ(entries(dir.path()).size(), 1u);
}

TEST_F(VdirCalendarStoreTest, EventTextsAreEscapedInPrivateFilesAndReadBackWhole)
{
    const auto calendar = store.makeCalendar("Plans", "#AF52DE").value();
    StoredEvent event;
    // Holds each character that iCalendar text escapes: comma, semicolon, line break and
    // backslash.
    event.title = "Lunch, then; talk\nand \\ more";
    event.start = at("2025-03-14T11:00:00Z");
    event.end = at("2025-03-14T12:00:00Z");
    event.location = "Room 1; B";
    event.notes = "Planned by Ondrix around your calendar and focus hours.";
    event.calendarIdentifier = calendar.identifier;
    store.saveEvent(event);

    const auto files = entries(store.root() / calendar.identifier);
    std::vector<fs::path> events;
    // The calendar folder also holds "displayname" and "color", so event files are picked by their
    // extension.
    for (const auto &file : files)
        if (file.extension() == ".ics")
            events.push_back(file);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(UUID::parse(events[0].stem().string()).has_value()) << events[0];
    EXPECT_EQ(modeOf(events[0]), 0600u);
    const std::string text = test::readFile(events[0]);
    // The doubled backslashes are C++ escapes; the file holds `\,`, `\;`, `\n` and `\\`. The whole
    // line is 40 bytes, below the 75 at which iCalendar folds lines, so it can be searched for in
    // one piece.
    EXPECT_NE(text.find("SUMMARY:Lunch\\, then\\; talk\\nand \\\\ more"), std::string::npos)
        << text;
    EXPECT_NE(text.find("DESCRIPTION:Planned by Ondrix"), std::string::npos) << text;

    StoredEvent expected = event;
    // Saving goes by the identifier alone; the title is filled in on reading, from the calendar's
    // folder.
    expected.calendarTitle = "Plans";
    EXPECT_EQ(store.events(at("2025-03-14T00:00:00Z"), at("2025-03-15T00:00:00Z"), std::nullopt),
              std::vector<StoredEvent>{expected});
    EXPECT_TRUE(
        store.events(at("2025-03-14T12:00:00Z"), at("2025-03-15T00:00:00Z"), std::nullopt).empty())
        << "an event ending where the span begins does not overlap it";
}

TEST_F(VdirCalendarStoreTest, TitlesLocationsAndNotesComeBackAsTheyWereSaved)
{
    // iCalendar's text drops blanks around a value and has no place for carriage returns and
    // other control characters; whatever is saved must still read back unchanged.
    const std::vector<std::string> texts = {
        "Plain",
        " leading blank",
        "trailing blank ",
        "\tleading tab",
        "trailing tab\t",
        "  ",
        "\t",
        "Windows\r\nline break",
        "lone\rreturn",
        "back\bspace",
        "form\ffeed",
        "bell\a and escape \x1b[0m",
        "Lunch, then; talk",
        "back\\slash \\n not a break",
        "line\nbreak",
        "\nleading break",
        "trailing break\n",
        "Grüße, café ☕ 👩‍💻",
        "delete \x7f",
        "quote \"x\" and colon: y",
        " \r\n mixed \t ends \n ",
        std::string(200, 'x') + "é" + std::string(80, ' '),
        "X-ONDRIX-SUMMARY:looks like ours",
        "\x01",
    };
    const auto calendar = store.makeCalendar("Plans", "#AF52DE").value();
    for (size_t index = 0; index < texts.size(); ++index) {
        const std::string &text = texts[index];
        SCOPED_TRACE(::testing::PrintToString(text));
        StoredEvent event;
        event.title = text;
        event.location = text;
        event.notes = text;
        // Each text gets a day of its own: index 1 starts at 09:00 UTC on 15 March, the last, 23,
        // on 6 April. The query below spans just that half hour, so events saved in earlier rounds
        // stay out of the result.
        event.start = at("2025-03-14T09:00:00Z") + 86400.0 * static_cast<double>(index);
        event.end = event.start + 1800;
        event.calendarIdentifier = calendar.identifier;
        store.saveEvent(event);

        StoredEvent expected = event;
        expected.calendarTitle = "Plans";
        EXPECT_EQ(store.events(event.start, event.end, std::nullopt),
                  std::vector<StoredEvent>{expected});
    }
}

TEST_F(VdirCalendarStoreTest, ATitleAnotherClientChangedWinsOverTheExactCopy)
{
    fs::create_directories(store.root() / "work");
    // Saved as " Review " (kept exactly in Base64), then renamed in another client.
    test::writeFile(store.root() / "work" / "review.ics",
                    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n"
                    "BEGIN:VEVENT\r\nUID:review\r\nSUMMARY:Design review\r\n"
                    "X-ONDRIX-SUMMARY;VALUE=BINARY;ENCODING=BASE64:IFJldmlldyA=\r\n"
                    "LOCATION:Room 1\r\n"
                    "X-ONDRIX-LOCATION;VALUE=BINARY;ENCODING=BASE64:IFJvb20gMSA=\r\n"
                    "DTSTART:20250314T090000Z\r\nDTEND:20250314T093000Z\r\nEND:VEVENT\r\n"
                    "END:VCALENDAR\r\n");
    const auto events =
        store.events(at("2025-03-14T00:00:00Z"), at("2025-03-15T00:00:00Z"), std::nullopt);
    // Stops here when the count is wrong, since the lines below index the first event.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].title, "Design review");
    EXPECT_EQ(events[0].location, " Room 1 ") << "the location was left as it was saved";
}

TEST_F(VdirCalendarStoreTest, OpeningRemovesWhatKilledSavesLeftAndNothingElse)
{
    const std::string uuid = UUID::random().string();
    const std::string suffix = ".tmp-0123456789ABCDEF0123";
    const fs::path root = store.root();
    // Two leftovers share one staged calendar folder, which must go with all it holds; the other
    // two lie in a finished calendar, which must itself stay.
    const std::vector<fs::path> leftovers = {
        root / ("." + uuid + ".new") / "displayname",
        root / ("." + uuid + ".new") / ("." + std::string("color") + suffix),
        root / "work" / ("." + uuid + ".ics" + suffix),
        root / "work" / (".displayname" + suffix),
    };
    // Near misses: each name lacks some part of what marks a leftover, such as the UUID, the exact
    // ending, the full length of the suffix or the right folder.
    const std::vector<fs::path> kept = {
        root / "work" / (uuid + ".ics"),
        root / "work" / ".hidden-note",
        root / "work" / (".x.ics.tmp-short"),
        root / ".sync-state" / ("." + uuid + ".ics" + suffix), // another tool's own folder
        root / ".not-a-uuid.new" / "displayname",
        root / ("." + uuid + ".new-not") / "displayname",
        root / (".x" + suffix), // saves never write into the root itself
    };
    for (const auto &file : leftovers)
        test::writeFile(file, "left");
    for (const auto &file : kept)
        test::writeFile(file, "kept");

    // The cleaning happens in the constructor, and the fixture's store was opened before these
    // files existed, so it takes a second store to remove them.
    VdirCalendarStore reopened(root);

    for (const auto &file : leftovers)
        EXPECT_FALSE(fs::exists(file)) << file;
    EXPECT_FALSE(fs::exists(root / ("." + uuid + ".new"))) << "the half-made calendar went whole";
    for (const auto &file : kept)
        EXPECT_TRUE(fs::exists(file)) << file;
}

// The weekly rule gives 3, 10, 17, 24 and 31 March at 09:00 UTC. EXDATE drops the 10th, and the
// second VEVENT, tied by the same UID, replaces the 17th with the 18th at 14:00. The excluded date
// still counts towards COUNT=5, so nothing follows on 7 April.
TEST_F(VdirCalendarStoreTest, RepeatsSkipExclusionsAndMovedOccurrencesAndFloatTimesAreLocal)
{
    fs::create_directories(store.root() / "work");
    test::writeFile(store.root() / "work" / "standup.ics",
                    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n"
                    "BEGIN:VEVENT\r\nUID:standup\r\nSUMMARY:Standup\r\n"
                    "DTSTART:20250303T090000Z\r\nDTEND:20250303T093000Z\r\n"
                    "RRULE:FREQ=WEEKLY;COUNT=5\r\nEXDATE:20250310T090000Z\r\nEND:VEVENT\r\n"
                    "BEGIN:VEVENT\r\nUID:standup\r\nRECURRENCE-ID:20250317T090000Z\r\n"
                    "SUMMARY:Standup (moved)\r\n"
                    "DTSTART:20250318T140000Z\r\nDTEND:20250318T143000Z\r\nEND:VEVENT\r\n"
                    "END:VCALENDAR\r\n");
    // No "Z" and no time zone: 12:00 in Berlin in winter is 11:00 UTC, and the duration, given in
    // place of an end, takes it to 12:00 UTC.
    test::writeFile(store.root() / "work" / "floating.ics",
                    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n"
                    "BEGIN:VEVENT\r\nUID:floating\r\nSUMMARY:Floating\r\n"
                    "DTSTART:20250305T120000\r\nDURATION:PT1H\r\nEND:VEVENT\r\n"
                    "END:VCALENDAR\r\n");
    // Never closed, so it does not parse; the events of the other files must still come back.
    test::writeFile(store.root() / "work" / "broken.ics", "BEGIN:VCALENDAR\r\nnonsense");
    test::writeFile(store.root() / "work" / "notes.txt", "not a calendar file");

    const auto event = [](const char *title, const char *start, const char *end) {
        StoredEvent item;
        item.title = title;
        item.start = at(start);
        item.end = at(end);
        item.calendarIdentifier = "work";
        item.calendarTitle = "work"; // no displayname: the folder's name
        return item;
    };
    // Ordered by start across files: the floating event falls between two from "standup.ics". The
    // vectors are compared in order, so a result grouped by file would fail.
    const std::vector<StoredEvent> expected = {
        event("Standup", "2025-03-03T09:00:00Z", "2025-03-03T09:30:00Z"),
        event("Floating", "2025-03-05T11:00:00Z", "2025-03-05T12:00:00Z"),
        event("Standup (moved)", "2025-03-18T14:00:00Z", "2025-03-18T14:30:00Z"),
        event("Standup", "2025-03-24T09:00:00Z", "2025-03-24T09:30:00Z"),
        event("Standup", "2025-03-31T09:00:00Z", "2025-03-31T09:30:00Z"),
    };
    EXPECT_EQ(store.events(at("2025-03-01T00:00:00Z"), at("2025-05-01T00:00:00Z"), std::nullopt),
              expected);
    // A list that names no existing calendar gives no events; only nullopt means every calendar.
    EXPECT_TRUE(store
                    .events(at("2025-03-01T00:00:00Z"), at("2025-05-01T00:00:00Z"),
                            std::vector<std::string>{"other"})
                    .empty());
}

TEST_F(VdirCalendarStoreTest, AccessIsFullOnlyWhenTheRootCanBeMade)
{
    VdirCalendarStore nested(dir / "a" / "b" / "calendars");
    EXPECT_EQ(nested.authorization(), CalendarAuthorization::fullAccess);
    EXPECT_TRUE(nested.requestFullAccess({}));
    EXPECT_EQ(modeOf(nested.root()), 0700u);

    // A plain file as the parent stops any user from making the folder, whereas permission bits
    // would not stop a test run as root.
    test::writeFile(dir / "file", "in the way");
    // Opening a store on a root that cannot exist must not throw; the failure shows only in the
    // authorization.
    VdirCalendarStore blocked(dir / "file" / "calendars");
    EXPECT_EQ(blocked.authorization(), CalendarAuthorization::denied);
    EXPECT_FALSE(blocked.requestFullAccess({}));
}

TEST(VdirCalendarStoreRoot, ComesFromTheEnvironment)
{
    struct Case
    {
        const char *calendarDir, *dataHome, *home;
        fs::path root;
    };
    // The third row has two rules at once: an empty variable counts as unset, and a relative
    // XDG_DATA_HOME is ignored, as the XDG base directory rules ask.
    const std::vector<Case> cases = {
        {"/srv/cal", "/data", "/home/sam", "/srv/cal"},
        {nullptr, "/data", "/home/sam", "/data/calendars"},
        {"", "relative", "/home/sam", "/home/sam/.local/share/calendars"},
        {nullptr, nullptr, "/home/sam", "/home/sam/.local/share/calendars"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.root);
        test::ScopedEnv calendarDir("ONDRIX_CALENDAR_DIR", c.calendarDir);
        test::ScopedEnv dataHome("XDG_DATA_HOME", c.dataHome);
        test::ScopedEnv home("HOME", c.home);
        // Only the paths are compared; no store is opened on them, so nothing is made or cleaned
        // up there.
        EXPECT_EQ(VdirCalendarStore::defaultRoot(), c.root);
    }
}

} // namespace
} // namespace ondrix
