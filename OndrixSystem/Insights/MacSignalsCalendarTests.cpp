// The calendar half of the desktop signal reader: access in each state a store can be in, and,
// over the real calendar folder, events a calendar client wrote, the own calendar left out of
// busy time, and planned blocks that another client reads back.

#include "OndrixCore/Foundation/UUID.h"
#include "OndrixCore/Insights/InsightTools.h"
#include "OndrixCore/Insights/InsightsEngine.h"
#include "OndrixSystem/Insights/MacSignals.h"
#include "Platform/VdirCalendarStore.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <iostream>

namespace ondrix {

// Checks how MacSignals turns a calendar store's answers into events, errors and written blocks.
// The access tests use a store kept in memory, whose state, reply and request count they set and
// read. The folder tests use a VdirCalendarStore in a temporary directory, where khal, a separate
// calendar program, writes events that the reader must return and lists blocks that the reader
// wrote. Both get their services from servicesOver, whose runner and probe find no programs, so
// what comes back is the store's doing. Expected times are written in UTC, while the folder tests
// run in Berlin time.
inline void PrintTo(const CalendarItem &item, std::ostream *out)
{
    *out << "{\"" << item.title << "\", " << item.start.iso8601() << " - " << item.end.iso8601()
         << (item.isAllDay ? ", all day" : "") << ", \"" << item.location << "\", \""
         << item.calendar << "\"}";
}

namespace {

namespace fs = std::filesystem;

Date at(const char *iso)
{
    // value() throws when the text does not parse, so a mistyped literal stops the test instead of
    // being compared as a wrong time.
    return Date::fromISO8601(iso).value();
}

// A store in whatever state the test sets; asking for access answers as told and records the
// question. A refusal leaves the store denied, as the system remembers the user's answer.
class FakeCalendarStore final : public CalendarStore
{
public:
    enum class Answer { grant, refuse, fail };

    // Until a test changes it, the store has not been asked yet and will grant access, so one
    // request is enough to open it.
    CalendarAuthorization state = CalendarAuthorization::notDetermined;
    Answer answer = Answer::grant;
    int requests = 0;
    std::vector<StoredEvent> stored;

    // Gives the current state, so a check made after a request sees what that request changed.
    CalendarAuthorization authorization() override { return state; }
    bool requestFullAccess(std::stop_token) override
    {
        // Counted before the answer is chosen, so a request that ends in an exception counts too;
        // the "request fails" row expects 1.
        ++requests;
        switch (answer) {
        case Answer::grant:
            state = CalendarAuthorization::fullAccess;
            return true;
        case Answer::refuse:
            state = CalendarAuthorization::denied;
            return false;
        case Answer::fail:
            // A store error, not a SignalError: the access test expects the reader to turn it into
            // the calendar message. The state stays notDetermined.
            throw CalendarStoreError("The calendar daemon is not there.");
        }
        // Each enumerator returns or throws above; this only gives the function a value on its
        // last path.
        return false;
    }
    // Carries the title "Work" that the access test's addEvent names, because makeCalendar in this
    // store makes none.
    std::vector<StoredCalendar> calendars() override { return {{"c1", "Work", ""}}; }
    std::vector<StoredEvent> events(Date, Date,
                                    const std::optional<std::vector<std::string>> &) override
    {
        // Ignores the window and the calendar filter, so tests about dates or left-out calendars
        // use the real folder instead.
        return stored;
    }
    std::optional<StoredCalendar> makeCalendar(const std::string &, const std::string &) override
    {
        return std::nullopt;
    }
    void saveEvent(const StoredEvent &event) override { stored.push_back(event); }
};

MacSignals::Services servicesOver(std::shared_ptr<CalendarStore> store)
{
    // The desktop and the media players stay null and the sleep stays the real one, so a test that
    // reaches the wait for Mail must replace it.
    MacSignals::Services services;
    services.run = [](const std::string &, const std::vector<std::string> &, double,
                      const std::optional<std::string> &, std::stop_token) {
        // A result without a status stands for a program that never started, which makes a script
        // run fail at once.
        return ProcessResult{std::nullopt, "no programs here"};
    };
    services.isRunning = [](const std::string &) { return false; };
    services.calendars = std::move(store);
    return services;
}

CalendarItem block(const std::string &title, const char *start, const char *end)
{
    // The calendar stays empty because addEvent takes its target as a separate argument.
    return CalendarItem{title, at(start), at(end), false, "", ""};
}

// Reading and writing must follow the same access rule, so each state is tried through both calls.
// Rows that must not ask carry the opposite answer, full access with refuse and denied with grant,
// so a needless request would change the outcome as well as the count.
TEST(MacSignalsCalendarAccess, OnlyFullAccessReadsAndWrites)
{
    using State = CalendarAuthorization;
    using Answer = FakeCalendarStore::Answer;
    struct Case
    {
        const char *name;
        State state;
        Answer answer;
        bool allowed;
        // How often the reader may ask for access: once when the state is notDetermined, otherwise
        // not at all.
        int requests;
    };
    const std::vector<Case> cases = {
        {"full access", State::fullAccess, Answer::refuse, true, 0},
        {"not asked yet, granted", State::notDetermined, Answer::grant, true, 1},
        {"not asked yet, refused", State::notDetermined, Answer::refuse, false, 1},
        {"not asked yet, the request fails", State::notDetermined, Answer::fail, false, 1},
        {"restricted", State::restricted, Answer::grant, false, 0},
        {"denied", State::denied, Answer::grant, false, 0},
        {"write only", State::writeOnly, Answer::grant, false, 0},
    };
    const std::vector<std::pair<const char *, std::function<void(MacSignals &)>>> calls = {
        {"events", [](MacSignals &s) { s.events(Date{0}, Date{86400}, {}); }},
        {"addEvent",
         [](MacSignals &s) {
             s.addEvent(block("Focus", "2025-03-14T09:00:00Z", "2025-03-14T10:00:00Z"),
                        std::string("Work"), {});
         }},
    };
    for (const Case &c : cases) {
        for (const auto &[callName, call] : calls) {
            SCOPED_TRACE(std::string(c.name) + ", " + callName);
            // A new store for each pair, because a request changes the state and would leak into
            // the next call.
            auto store = std::make_shared<FakeCalendarStore>();
            store->state = c.state;
            store->answer = c.answer;
            MacSignals signals(servicesOver(store));
            try {
                call(signals);
                // Reached only when the call returns. An exception of another type is not caught
                // below and fails the test, so a store error can't slip through as itself.
                EXPECT_TRUE(c.allowed);
            } catch (const SignalError &error) {
                EXPECT_FALSE(c.allowed);
                EXPECT_EQ(error.message(), MacSignals::kCalendarMessage);
            }
            EXPECT_EQ(store->requests, c.requests);
        }
    }
}

TEST(MacSignalsCalendarAccess, ARefusalIsAskedOnceAndKeepsFailing)
{
    // One store serves both attempts. The first finds notDetermined, asks and is refused, which
    // leaves denied; the second finds denied and fails without asking, so the count stays at 1.
    auto store = std::make_shared<FakeCalendarStore>();
    store->answer = FakeCalendarStore::Answer::refuse;
    MacSignals signals(servicesOver(store));
    for (int attempt = 0; attempt < 2; ++attempt)
        EXPECT_THROW(signals.events(Date{0}, Date{86400}, {}), SignalError);
    EXPECT_EQ(store->requests, 1);
}

// The real calendar folder, filled and read back by khal as well.
class MacSignalsCalendarFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fs::create_directories(root / "work");
        // The title differs from the folder name "work", and the line break must not become part
        // of it: the tests expect plain "Work".
        test::writeFile(root / "work" / "displayname", "Work\n");
        // Every folder of the root is a calendar to khal, titled by its displayname.
        test::writeFile(dir / "khal.conf", "[calendars]\n"
                                           "[[mine]]\n"
                                           "path = " +
                                               root.string() +
                                               "/*\n"
                                               "type = discover\n"
                                               "[locale]\n"
                                               "timeformat = %H:%M\n"
                                               "dateformat = %Y-%m-%d\n"
                                               "longdateformat = %Y-%m-%d\n"
                                               "datetimeformat = %Y-%m-%d %H:%M\n"
                                               "longdatetimeformat = %Y-%m-%d %H:%M\n"
                                               "default_timezone = Europe/Berlin\n"
                                               "local_timezone = Europe/Berlin\n"
                                               "[sqlite]\n"
                                               "path = " +
                                               (dir / "khal.db").string() + "\n");
    }

    // Runs khal with the test's configuration and returns what it printed.
    std::string khal(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), {"khal", "-c", (dir / "khal.conf").string()});
        // Started through env, which finds khal on the PATH, with a limit of 60 seconds.
        const ProcessResult result = runProcess("/usr/bin/env", arguments, 60, std::nullopt);
        // ASSERT macros can't be used in a function that returns a value, so a failure is recorded
        // and the caller goes on with whatever was printed.
        EXPECT_EQ(result.status, 0) << result.output;
        return result.output;
    }

    // The folder of the calendar with this title.
    fs::path folderTitled(const std::string &title)
    {
        // A calendar's identifier is its folder name under the root, which lets the tests get from
        // a title to the files.
        for (const StoredCalendar &calendar : store->calendars())
            if (calendar.title == title)
                return root / calendar.identifier;
        // No such calendar. Callers check for the empty path first where they can, since listing
        // an empty path throws.
        return {};
    }

    static size_t eventFiles(const fs::path &folder)
    {
        size_t count = 0;
        // Only .ics files are events; the folder can also hold others, such as "color". Each match
        // adds 1.
        for (const auto &entry : fs::directory_iterator(folder))
            count += entry.path().extension() == ".ics";
        return count;
    }

    // The order of these members matters: root needs dir, store needs root and signals needs
    // store. They are destroyed in reverse, so the directory outlives its users.
    test::TempDir dir;
    test::ScopedEnv zone{"TZ", "Europe/Berlin"};
    const fs::path root = dir / "calendars";
    std::shared_ptr<VdirCalendarStore> store = std::make_shared<VdirCalendarStore>(root);
    // Built before SetUp() makes the "work" folder, so the store has to look at the disk when it
    // is called and not only when it is constructed.
    MacSignals signals{servicesOver(store)};
};

TEST_F(MacSignalsCalendarFolderTest, EventsThatKhalWroteReadRight)
{
    // A weekly event at 10:00 Berlin time, which is 09:00 UTC in winter.
    khal({"new", "-a", "Work", "-r", "weekly", "-l", "Room 4", "2025-03-03", "10:00", "11:00",
          "Europe/Berlin", "Standup"});
    // Given no times, khal makes this an all-day event.
    khal({"new", "-a", "Work", "2025-03-05", "Holiday"});

    const auto item = [](const char *title, const char *start, const char *end, bool allDay,
                         const char *location) {
        return CalendarItem{title, at(start), at(end), allDay, location, "Work"};
    };
    const std::vector<CalendarItem> march = {
        item("Standup", "2025-03-03T09:00:00Z", "2025-03-03T10:00:00Z", false, "Room 4"),
        // All day: from local midnight to the next.
        item("Holiday", "2025-03-04T23:00:00Z", "2025-03-05T23:00:00Z", true, ""),
        item("Standup", "2025-03-10T09:00:00Z", "2025-03-10T10:00:00Z", false, "Room 4"),
        // Summer time from March 30: still 10:00 in Berlin.
        item("Standup", "2025-03-31T08:00:00Z", "2025-03-31T09:00:00Z", false, "Room 4"),
    };
    const auto events = [&](const char *from, const char *to) {
        return signals.events(at(from), at(to), {});
    };
    // The window holds the Mondays March 3 and 10 but not March 17, with the holiday between them.
    // Comparing whole vectors also fixes the order by start.
    EXPECT_EQ(events("2025-03-01T00:00:00Z", "2025-03-11T00:00:00Z"),
              (std::vector<CalendarItem>{march[0], march[1], march[2]}));
    // Only Monday March 31 falls in this window, the fourth repeat of the event.
    EXPECT_EQ(events("2025-03-30T00:00:00Z", "2025-04-01T00:00:00Z"),
              std::vector<CalendarItem>{march[3]});
    // The file holds only the clock changes around its first week; December is winter again.
    EXPECT_EQ(events("2025-12-01T00:00:00Z", "2025-12-02T00:00:00Z"),
              std::vector<CalendarItem>{item("Standup", "2025-12-01T09:00:00Z",
                                             "2025-12-01T10:00:00Z", false, "Room 4")});
}

TEST_F(MacSignalsCalendarFolderTest, OnlyTheCalendarTitledOndrixIsLeftOut)
{
    // Without a calendar name the block goes to the reader's own calendar, which events() must
    // leave out.
    signals.addEvent(block("Planned", "2025-03-14T09:00:00Z", "2025-03-14T10:00:00Z"), std::nullopt,
                     {});
    // This title begins with the own calendar's name, so comparing only a prefix would wrongly
    // drop the event.
    signals.addEvent(block("Kept", "2025-03-14T11:00:00Z", "2025-03-14T12:00:00Z"),
                     std::string("Ondrix2"), {});

    const auto events = signals.events(at("2025-03-14T00:00:00Z"), at("2025-03-15T00:00:00Z"), {});
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].title, "Kept");
    EXPECT_EQ(events[0].calendar, "Ondrix2");
}

TEST_F(MacSignalsCalendarFolderTest, BlocksGoIntoOnePurpleCalendarOnceEachAndKhalListsThem)
{
    const CalendarItem focus =
        block("Focus: write the report", "2025-03-14T08:00:00Z", "2025-03-14T10:00:00Z");
    signals.addEvent(focus, std::nullopt, {});
    signals.addEvent(focus, std::nullopt, {});
    // Same title at another time, so it is a block of its own: a repeat is not recognised by title
    // alone.
    signals.addEvent(
        block("Focus: write the report", "2025-03-14T13:00:00Z", "2025-03-14T14:00:00Z"),
        std::nullopt, {});
    signals.addEvent(block("Break", "2025-03-14T10:00:00Z", "2025-03-14T10:15:00Z"), std::nullopt,
                     {});

    const fs::path folder = folderTitled("Ondrix");
    ASSERT_FALSE(folder.empty());
    // The new folder is named by a UUID and not by its title, so folderTitled has to search for
    // it.
    EXPECT_TRUE(UUID::parse(folder.filename().string()).has_value());
    EXPECT_EQ(test::readFile(folder / "color"), "#AF52DE");
    EXPECT_EQ(eventFiles(folder), 3u) << "the repeated block was not added twice";
    // The "Work" calendar from SetUp() and the one made by the first addEvent.
    EXPECT_EQ(store->calendars().size(), 2u) << "one calendar made, then reused";

    // khal prints Berlin time, one hour ahead of UTC on this date: 08:00Z to 10:00Z is listed as
    // 09:00-11:00.
    const std::string listed = khal({"list", "2025-03-14", "2025-03-15"});
    std::cout << "khal list:\n" << listed << std::endl;
    EXPECT_NE(listed.find("09:00-11:00 Focus: write the report"), std::string::npos);
    EXPECT_NE(listed.find("11:00-11:15 Break"), std::string::npos);
    EXPECT_NE(listed.find("14:00-15:00 Focus: write the report"), std::string::npos);
}

TEST_F(MacSignalsCalendarFolderTest, TitlesWithCommasSemicolonsAndLineBreaksRoundTrip)
{
    // Commas, semicolons, backslashes and line breaks must be escaped in iCalendar text, so this
    // title uses all four.
    const CalendarItem odd =
        block("Call Ana, Bea; then\nnotes \\ done", "2025-03-14T09:00:00Z", "2025-03-14T09:30:00Z");
    signals.addEvent(odd, std::string("Plans"), {});
    // Events read back carry their calendar's title, which block() leaves empty.
    CalendarItem expected = odd;
    expected.calendar = "Plans";
    EXPECT_EQ(signals.events(at("2025-03-14T00:00:00Z"), at("2025-03-15T00:00:00Z"), {}),
              std::vector<CalendarItem>{expected});
    // The repeat is found only if the stored title, once unescaped, equals the given one;
    // otherwise a second file would appear.
    signals.addEvent(odd, std::string("Plans"), {});
    EXPECT_EQ(eventFiles(folderTitled("Plans")), 1u);
}

TEST_F(MacSignalsCalendarFolderTest, PlanMyDayCountsOnlyTheBlocksItAdded)
{
    // A second plan of the same day finds its blocks in the calendar already; the reply must
    // not claim to have added them again.
    const Date friday = at("2025-03-14T07:00:00Z"); // 08:00 in Berlin
    MacSignals::Services services = servicesOver(store);
    services.sleep = [](double, std::stop_token) {}; // no wait for a Mail that never starts
    auto source = std::make_shared<MacSignals>(std::move(services));
    // The clock always answers the same Friday morning, so each run plans the same blocks and can
    // find the earlier ones.
    auto engine = std::make_shared<InsightsEngine>(
        dir / "insights", source, nullptr, [] { return std::string("claude-opus-5"); },
        [] { return Calendar("Europe/Berlin", "en_US"); }, [friday] { return friday; });
    std::shared_ptr<AgentTool> planMyDay;
    for (const auto &tool : InsightTools::make(
             engine, [] { return std::string("Sam"); },
             [](const std::vector<TrackItem> &, std::stop_token) { return std::string(); }))
        if (tool->name() == "plan_my_day")
            planMyDay = tool;
    ASSERT_NE(planMyDay, nullptr);
    const auto lastLine = [&] {
        const ToolOutput output =
            planMyDay->run(JSONValue::parse(R"({"add_to_calendar": true})"), ToolContext{});
        EXPECT_FALSE(output.isError);
        const std::string &text = output.content.at(0).text;
        // Takes the text after the last line break. For a reply of one line rfind gives npos, and
        // npos + 1 wraps to 0, so the whole text is returned.
        return text.substr(text.rfind('\n') + 1);
    };

    EXPECT_EQ(lastLine(), "Added 3 blocks to the Ondrix calendar.");
    const fs::path folder = folderTitled("Ondrix");
    ASSERT_EQ(eventFiles(folder), 3u);
    EXPECT_EQ(lastLine(), "All 3 blocks were already in the Ondrix calendar.");
    EXPECT_EQ(eventFiles(folder), 3u);

    // Removes one event file, whichever the directory lists first; the counts below hold for any
    // of the three. The loop ends at once, so it does not go on over a changed folder.
    for (const auto &entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() == ".ics") {
            fs::remove(entry.path());
            break;
        }
    }
    // Two blocks are found and one is written again, so the reply must mix both counts and use the
    // singular "block".
    EXPECT_EQ(lastLine(), "Added 1 block to the Ondrix calendar; 2 were already there.");
    EXPECT_EQ(eventFiles(folder), 3u);
}

} // namespace
} // namespace ondrix
