/*
 * Checks the daily pattern that Rhythm::learn works out from display events and activity samples,
 * then the text, day key and JSON built on it. The learning tests turn hand-written wall times
 * into instants with the small builders below, call learn with a calendar and compare minutes
 * after midnight or lists of hours. Wake and bedtime come from long gaps, where samples fill in
 * for days on which the display shows no morning; the hour lists come from samples per app. What
 * cannot be learned keeps its default, so an expected default means that nothing qualified. The
 * tests share just the two constant calendars.
 */
#include "OndrixCore/Insights/Rhythm.h"

#include <gtest/gtest.h>
#include <limits>

namespace ondrix {
namespace {

// In early March 2025 both cities are on winter time, six hours apart: 16:00 in Berlin is 10:00 in
// New York. The tests that compare the two calendars rely on that gap.
const Calendar kBerlin{"Europe/Berlin", "en_US"};
const Calendar kNewYork{"America/New_York", "en_US"};

// A wall time in Berlin, "2025-03-03 23:40" or with seconds "2025-03-03 02:00:01".
Date berlin(const std::string &text)
{
    // The form without seconds is exactly 16 characters long, so a longer text must carry seconds.
    const bool withSeconds = text.size() > 16;
    const auto date = kBerlin.parse(text, withSeconds ? "yyyy-MM-dd HH:mm:ss" : "yyyy-MM-dd HH:mm");
    // A mistyped time is reported with its text but does not stop the test, which goes on with a
    // default Date.
    EXPECT_TRUE(date.has_value()) << text;
    return date.value_or(Date{});
}

ScreenEvent off(const std::string &text)
{
    return ScreenEvent{berlin(text), false};
}

ScreenEvent on(const std::string &text)
{
    return ScreenEvent{berlin(text), true};
}

ActivitySample sample(const std::string &text, const std::string &app = "Finder",
                      const std::string &bundleID = "com.apple.finder", double idle = 0)
{
    // The tests use idle values of 0 and 5 for samples that count as active, and 120 for one that
    // must not.
    return ActivitySample{berlin(text), app, bundleID, idle, std::nullopt};
}

// `count` active samples one minute apart from `start`, all in one app.
void addRun(std::vector<ActivitySample> &samples, const std::string &start, int count,
            const std::string &app, const std::string &bundleID)
{
    const Date first = berlin(start);
    // The step is in seconds. A run of 6 from 16:00 ends at 16:05, so a short run that starts on
    // the hour adds to one hour's count alone.
    for (int i = 0; i < count; ++i)
        samples.push_back(ActivitySample{first + i * 60.0, app, bundleID, 5, std::nullopt});
}

TEST(Rhythm, NothingToLearnFromGivesTheDefaults)
{
    const Rhythm rhythm = Rhythm::learn({}, {}, kBerlin);
    // The values are also spelled out below, because comparing with defaults() would still pass if
    // learn and defaults() changed together. They are minutes after midnight: 450 is 07:30 and
    // 1410 is 23:30.
    EXPECT_EQ(rhythm, Rhythm::defaults());
    EXPECT_EQ(rhythm.wake, 450);
    EXPECT_EQ(rhythm.bedtime, 1410);
    EXPECT_EQ(rhythm.focusHours, (std::vector<int64_t>{10, 11, 15}));
    EXPECT_EQ(rhythm.communicationHours, (std::vector<int64_t>{9, 14}));
    EXPECT_EQ(rhythm.daysObserved, 0);
    EXPECT_FALSE(rhythm.hoursMeasured);
    EXPECT_EQ(rhythm.summary(), "Still learning your rhythm (using defaults: up around 07:30).");
}

TEST(Rhythm, ScreenGapsGiveWakeAndBedtime)
{
    struct Case
    {
        const char *name;
        std::vector<ScreenEvent> events;
        // Minutes after midnight, so 06:50 is 6 * 60 + 50 = 410. A row that finds no morning
        // expects the default, 450.
        int64_t wake;
        // The count restarts at midnight, so 00:40 is 40, yet it ranks later than 23:40. With the
        // bedtimes 1420 and 40 the upper middle is 40; plain numeric order would give 1420.
        int64_t bedtime;
        // Distinct calendar days, not gaps: two mornings on the 4th still give 1.
        int64_t daysObserved;
    };
    // A gap counts from four hours on, and the display must come on from 03:00 up to, but not
    // including, 15:00; rows sit just inside and just outside these limits. In the evening row,
    // 18:00 to 22:30 is long enough but ends too late. Were that off still usable, the on at 07:00
    // would give a wake of 420 instead of the default. With four wakes, 400, 420, 430 and 480, the
    // upper of the two middle ones is taken, 430.
    const Case cases[] = {
        {"overnight", {off("2025-03-03 23:40"), on("2025-03-04 06:50")}, 410, 1420, 1},
        {"off after midnight counts as the evening before",
         {off("2025-03-04 00:40"), on("2025-03-04 07:10")},
         430,
         40,
         1},
        {"in any input order", {on("2025-03-04 06:50"), off("2025-03-03 23:40")}, 410, 1420, 1},
        {"evening on-hour: no candidate, and the off is used up",
         {off("2025-03-03 18:00"), on("2025-03-03 22:30"), on("2025-03-04 07:00")},
         450,
         1410,
         0},
        {"the gap runs from the last off",
         {off("2025-03-03 20:00"), off("2025-03-04 02:00"), on("2025-03-04 06:00")},
         360,
         120,
         1},
        {"exactly four hours", {off("2025-03-04 02:00"), on("2025-03-04 06:00")}, 360, 120, 1},
        {"a second short of four hours",
         {off("2025-03-04 02:00:01"), on("2025-03-04 06:00")},
         450,
         1410,
         0},
        {"on at 03:00", {off("2025-03-03 22:00"), on("2025-03-04 03:00")}, 180, 1320, 1},
        {"on at 02:59", {off("2025-03-03 22:00"), on("2025-03-04 02:59")}, 450, 1410, 0},
        {"on at 14:59", {off("2025-03-04 09:00"), on("2025-03-04 14:59")}, 899, 540, 1},
        {"on at 15:00", {off("2025-03-04 09:00"), on("2025-03-04 15:00")}, 450, 1410, 0},
        {"upper middle of four wakes",
         {off("2025-03-01 23:00"), on("2025-03-02 06:40"), off("2025-03-02 23:00"),
          on("2025-03-03 07:00"), off("2025-03-03 23:00"), on("2025-03-04 07:10"),
          off("2025-03-04 23:00"), on("2025-03-05 08:00")},
         430,
         1380,
         4},
        {"upper middle of two bedtimes",
         {off("2025-03-02 23:40"), on("2025-03-03 07:00"), off("2025-03-04 00:40"),
          on("2025-03-04 07:00")},
         420,
         40,
         2},
        {"two mornings of one day both count",
         {off("2025-03-03 23:00"), on("2025-03-04 04:00"), off("2025-03-04 04:10"),
          on("2025-03-04 08:10")},
         490,
         250,
         1},
    };
    for (const auto &c : cases) {
        const Rhythm rhythm = Rhythm::learn(c.events, {}, kBerlin);
        EXPECT_EQ(rhythm.wake, c.wake) << c.name;
        EXPECT_EQ(rhythm.bedtime, c.bedtime) << c.name;
        EXPECT_EQ(rhythm.daysObserved, c.daysObserved) << c.name;
        // Screen events alone never yield hours, even in the rows where a wake time is learned.
        EXPECT_FALSE(rhythm.hoursMeasured) << c.name;
    }
}

TEST(Rhythm, ActivityGapsFillOnlyDaysTheScreenLeftUnmarked)
{
    // Each day has one quiet night in the samples: 23:00 to 06:30 on the 4th, 23:30 to 07:30 on
    // the 5th; the 5th also has a second four-hour gap, 08:00 to 12:00.
    std::vector<ActivitySample> samples = {
        sample("2025-03-03 23:00"), sample("2025-03-04 06:30"), sample("2025-03-04 23:30"),
        sample("2025-03-05 07:30"), sample("2025-03-05 08:00"), sample("2025-03-05 12:00"),
    };
    const Rhythm fromSamples = Rhythm::learn({}, samples, kBerlin);
    // Wakes 390 and 450, bedtimes 1380 and 1410: the upper middles. Noon on the 5th adds nothing.
    EXPECT_EQ(fromSamples.wake, 450);
    EXPECT_EQ(fromSamples.bedtime, 1410);
    // Samples lie on the 3rd, 4th and 5th, so three days are seen although just two of them have a
    // wake time.
    EXPECT_EQ(fromSamples.daysObserved, 3);

    // The screen marks the 5th with 05:00 and 22:00: the samples' gap on that day is ignored.
    const std::vector<ScreenEvent> screen = {off("2025-03-04 22:00"), on("2025-03-05 05:00")};
    const Rhythm withScreen = Rhythm::learn(screen, samples, kBerlin);
    EXPECT_EQ(withScreen.wake, 390); // candidates 300 (screen) and 390 (the 4th)
    // The bedtimes are 1320 from the screen and 1380 from the samples before the morning of the
    // 4th; of two, the upper is taken.
    EXPECT_EQ(withScreen.bedtime, 1380);

    // Idle samples count nowhere: not as the end of a day, not as a day seen, not as an app.
    std::vector<ActivitySample> idle = {sample("2025-03-03 23:00"),
                                        sample("2025-03-04 03:30", "Xcode", "", 120),
                                        sample("2025-03-04 06:30")};
    const Rhythm skipped = Rhythm::learn({}, idle, kBerlin);
    // If the idle sample at 03:30 counted, it would split the night into four and a half hours and
    // three hours, and the wake time would be 210. Passing over it leaves one gap, from 23:00 to
    // 06:30.
    EXPECT_EQ(skipped.wake, 390);
    EXPECT_EQ(skipped.topApps, std::vector<std::string>{"Finder"});
}

TEST(Rhythm, HoursNeedEnoughSamplesForTheDaysSeen)
{
    struct Case
    {
        const char *name;
        int days;
        int focusSamples;   // Xcode at 16:00 on the first day
        int messageSamples; // Mail at 17:00 on the first day
        std::vector<int64_t> focusHours;
        std::vector<int64_t> communicationHours;
        // True once either list was learned. The other may still hold its defaults, as in the
        // first two rows.
        bool measured;
    };
    // The rows bracket the smallest count that makes an hour. For one day, 5 samples are enough
    // and 4 are not. For two days a focus hour needs 6, while a message hour still gets by with 5.
    // Each list falls back by itself: in the second row focus keeps 10, 11, 15 although 17 is
    // learned for messages.
    const Case cases[] = {
        {"2 days: 6 deep-work samples make a focus hour", 2, 6, 4, {16}, {9, 14}, true},
        {"2 days: 5 are not enough", 2, 5, 5, {10, 11, 15}, {17}, true},
        {"1 day: 5 of each", 1, 5, 5, {16}, {17}, true},
        {"1 day: 4 of each", 1, 4, 4, {10, 11, 15}, {9, 14}, false},
    };
    for (const auto &c : cases) {
        std::vector<ActivitySample> samples;
        // Neither 16 nor 17 is among the default hours, so a learned hour cannot be mistaken for a
        // default.
        addRun(samples, "2025-03-03 16:00", c.focusSamples, "Xcode", "com.apple.dt.Xcode");
        addRun(samples, "2025-03-03 17:00", c.messageSamples, "Mail", "com.apple.mail");
        // A single active sample makes the 4th a day seen, and is far too little to make 18:00 an
        // hour of either kind.
        if (c.days == 2)
            samples.push_back(sample("2025-03-04 18:00"));
        const Rhythm rhythm = Rhythm::learn({}, samples, kBerlin);
        EXPECT_EQ(rhythm.focusHours, c.focusHours) << c.name;
        EXPECT_EQ(rhythm.communicationHours, c.communicationHours) << c.name;
        EXPECT_EQ(rhythm.hoursMeasured, c.measured) << c.name;
        EXPECT_EQ(rhythm.daysObserved, c.days) << c.name;
    }
}

TEST(Rhythm, KeepsTheBusiestHoursInClockOrder)
{
    std::vector<ActivitySample> samples;
    // The bundle identifiers are left empty throughout, so here the app name alone has to tell
    // deep work from messages. The runs are added out of clock order on purpose for the sorting to
    // have work to do.
    addRun(samples, "2025-03-03 15:00", 6, "Xcode", "");
    addRun(samples, "2025-03-03 09:00", 9, "Xcode", "");
    addRun(samples, "2025-03-03 14:00", 7, "Xcode", "");
    addRun(samples, "2025-03-03 11:00", 8, "Xcode", "");
    addRun(samples, "2025-03-03 08:00", 5, "Slack", "");
    addRun(samples, "2025-03-03 12:00", 7, "Slack", "");
    addRun(samples, "2025-03-03 13:00", 6, "Slack", "");
    addRun(samples, "2025-03-03 10:00", 2, "", "");
    const Rhythm rhythm = Rhythm::learn({}, samples, kBerlin);
    // Four hours reach the 5 samples needed on one day, with counts of 9, 8, 7 and 6. The list
    // holds three, so 15:00 with 6 drops out.
    EXPECT_EQ(rhythm.focusHours, (std::vector<int64_t>{9, 11, 14}));
    // This list holds two: 12:00 with 7 samples and 13:00 with 6 push out 08:00, whose 5 would
    // otherwise be enough.
    EXPECT_EQ(rhythm.communicationHours, (std::vector<int64_t>{12, 13}));
    // Most used first; an empty app name counts like any other.
    EXPECT_EQ(rhythm.topApps, (std::vector<std::string>{"Xcode", "Slack", ""}));
}

TEST(Rhythm, ScreenDaysCountWhenTheyOutnumberActiveDays)
{
    std::vector<ScreenEvent> screen;
    for (int day = 1; day <= 9; ++day) {
        // The fixed "0" before the day works because the loop stops at 9; a tenth day would give
        // "2025-03-010".
        const std::string date = "2025-03-0" + std::to_string(day);
        screen.push_back(on(date + " 07:00"));
        screen.push_back(off(date + " 23:00"));
    }
    // The on at 07:00 on the 1st needs an off before it to close a gap. Without this event just
    // eight mornings would be found.
    screen.insert(screen.begin(), off("2025-02-28 23:00"));
    std::vector<ActivitySample> samples;
    for (int day = 1; day <= 4; ++day)
        samples.push_back(sample("2025-03-0" + std::to_string(day) + " 10:00"));
    // Nine screen days stand against four active days. The result is 9, not the sum of 13.
    EXPECT_EQ(Rhythm::learn(screen, samples, kBerlin).daysObserved, 9);
    EXPECT_EQ(Rhythm::learn({}, {sample("2025-03-03 10:00")}, kBerlin).daysObserved, 1);
}

TEST(Rhythm, LocalHoursDependOnTheCalendar)
{
    std::vector<ActivitySample> samples;
    addRun(samples, "2025-03-03 16:00", 6, "Xcode", "");
    addRun(samples, "2025-03-03 18:00", 6, "Mail", "");
    const Rhythm inBerlin = Rhythm::learn({}, samples, kBerlin);
    // The samples are the same instants as before; just the calendar differs, and each hour moves
    // back by six: 16 to 10 and 18 to 12.
    const Rhythm inNewYork = Rhythm::learn({}, samples, kNewYork);
    EXPECT_EQ(inBerlin.focusHours, std::vector<int64_t>{16});
    EXPECT_EQ(inBerlin.communicationHours, std::vector<int64_t>{18});
    EXPECT_EQ(inNewYork.focusHours, std::vector<int64_t>{10});
    EXPECT_EQ(inNewYork.communicationHours, std::vector<int64_t>{12});

    // 06:50 in Berlin is 00:50 in New York: no morning there.
    const std::vector<ScreenEvent> night = {off("2025-03-03 23:40"), on("2025-03-04 06:50")};
    EXPECT_EQ(Rhythm::learn(night, {}, kBerlin).wake, 410);
    EXPECT_EQ(Rhythm::learn(night, {}, kNewYork).wake, 450);
}

TEST(Rhythm, SummaryTellsWhatIsKnown)
{
    // Fills the fields directly instead of learning them, which allows combinations such as
    // measured hours with no day observed.
    auto rhythm = [](int64_t days, int64_t wake, int64_t bedtime, bool measured,
                     std::vector<int64_t> focus, std::vector<int64_t> messages) {
        Rhythm r;
        r.daysObserved = days;
        r.wake = wake;
        r.bedtime = bedtime;
        r.hoursMeasured = measured;
        r.focusHours = std::move(focus);
        r.communicationHours = std::move(messages);
        return r;
    };
    struct Case
    {
        Rhythm rhythm;
        const char *text;
    };
    // With no day observed, the text shows the wake time alone, 395 as 06:35, whatever
    // hoursMeasured says. Unmeasured hours replace both hour sentences with the learning note, so
    // the default hours are not presented as the user's own. When hours are measured, an empty
    // list drops just its own sentence. One day is written in the singular.
    const Case cases[] = {
        {rhythm(0, 395, 1410, true, {10}, {9}),
         "Still learning your rhythm (using defaults: up around 06:35)."},
        {rhythm(12, 435, 1395, true, {10, 11, 15}, {9, 14}),
         "Over 12 days: you usually start around 07:15 and wind down around 23:15. Your deepest "
         "focus is at 10:00, 11:00, 15:00. You mostly do messages at 09:00, 14:00."},
        {rhythm(1, 450, 40, false, {10, 11, 15}, {9, 14}),
         "Over 1 day: you usually start around 07:30 and wind down around 00:40. Still learning "
         "your focus hours (a few days of Ondrix running)."},
        {rhythm(2, 450, 1410, true, {}, {9}),
         "Over 2 days: you usually start around 07:30 and wind down around 23:30. You mostly do "
         "messages at 09:00."},
        {rhythm(2, 450, 1410, true, {16}, {}),
         "Over 2 days: you usually start around 07:30 and wind down around 23:30. Your deepest "
         "focus is at 16:00."},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.rhythm.summary(), c.text);
}

TEST(Rhythm, ClockTakesMinutesModuloADay)
{
    // 1470 wraps to 30. A negative remainder has to be lifted by 1440, so -30 becomes 1410, or
    // 23:30. The smallest int64_t leaves -1088, which becomes 352, or 05:52; it is here because
    // its magnitude does not fit int64_t, so negating it first would overflow.
    const std::pair<int64_t, const char *> cases[] = {
        {450, "07:30"},   {1410, "23:30"},
        {0, "00:00"},     {1439, "23:59"},
        {1470, "00:30"},  {-30, "23:30"},
        {-1440, "00:00"}, {std::numeric_limits<int64_t>::min(), "05:52"},
    };
    for (const auto &[minutes, text] : cases)
        EXPECT_EQ(Rhythm::clock(minutes), text) << minutes;
}

TEST(Rhythm, DayKeyHasNoLeadingZeros)
{
    EXPECT_EQ(Rhythm::dayKey(berlin("2025-03-07 00:30"), kBerlin), "2025-3-7");
    // 00:30 in Berlin is 18:30 on the evening before in New York, so the same instant has another
    // key there.
    EXPECT_EQ(Rhythm::dayKey(berlin("2025-03-07 00:30"), kNewYork), "2025-3-6");
}

TEST(Rhythm, JSONHasAllSevenKeysAndRequiresEach)
{
    Rhythm rhythm;
    rhythm.wake = 420;
    rhythm.topApps = {"Xcode", ""};
    rhythm.hoursMeasured = true;
    const JSONValue json = toJSON(rhythm);
    // Both sides are parsed values, so the line breaks inside the raw string make no difference.
    // The fields not set above appear with their defaults.
    EXPECT_EQ(json, JSONValue::parse(R"({"wake":420,"bedtime":1410,"focusHours":[10,11,15],
        "communicationHours":[9,14],"daysObserved":0,"topApps":["Xcode",""],
        "hoursMeasured":true})"));
    EXPECT_EQ(fromJSON<Rhythm>(json), rhythm);
    EXPECT_EQ(std::hash<Rhythm>{}(fromJSON<Rhythm>(json)), std::hash<Rhythm>{}(rhythm));
    for (const char *key : {"wake", "bedtime", "focusHours", "communicationHours", "daysObserved",
                            "topApps", "hoursMeasured"}) {
        // Each round starts from a fresh copy, so exactly one key is missing at a time.
        JSONValue missing = json;
        missing.objectPointer()->erase(key);
        EXPECT_THROW(fromJSON<Rhythm>(missing), DecodingError) << key;
    }
}

TEST(Rhythm, HoursOutsideTheDayAreDroppedWhenRead)
{
    // As a damaged briefing file may hold them: an hour of 1e18 overflowed the summary's clock
    // arithmetic, in the briefing's Markdown too.
    const Rhythm rhythm = fromJSON<Rhythm>(JSONValue::parse(R"({"wake":420,"bedtime":1410,
        "focusHours":[1e18,10,-1,24,23],"communicationHours":[-5e17,9],"daysObserved":3,
        "topApps":[],"hoursMeasured":true})"));
    // Hours from 0 to 23 stay, in the order read; -1 and 24 are the nearest values outside. 1e18
    // itself fits int64_t, but 60 times that does not, so it has to go before it is turned into
    // minutes.
    EXPECT_EQ(rhythm.focusHours, (std::vector<int64_t>{10, 23}));
    EXPECT_EQ(rhythm.communicationHours, std::vector<int64_t>{9});
    EXPECT_EQ(rhythm.summary(),
              "Over 3 days: you usually start around 07:00 and wind down around 23:30. Your "
              "deepest focus is at 10:00, 23:00. You mostly do messages at 09:00.");
}

} // namespace
} // namespace ondrix
