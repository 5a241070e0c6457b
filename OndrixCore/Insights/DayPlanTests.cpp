/*
 * Checks how plans render as Markdown, how kinds map to their texts, and how plans survive a trip
 * through JSON. The plans are built by hand from Berlin wall times on one winter day, so expected
 * strings can be written out in full. The planner itself is not involved, and planWith keeps the
 * blocks in the order given.
 */
#include "OndrixCore/Insights/DayPlan.h"
#include "OndrixCore/Storage/JSONFileStore.h"

#include <gtest/gtest.h>

namespace ondrix {
namespace {

using Kind = DayPlan::Block::Kind;

// On the test day Berlin is at UTC+1 and New York at UTC-5, six hours apart. Both share a locale,
// so only the zone can change the output.
const Calendar kBerlin{"Europe/Berlin", "en_US"};
const Calendar kNewYork{"America/New_York", "en_US"};

// A wall time in Berlin on 2025-03-03.
Date berlin(int hour, int minute)
{
    return kBerlin.date(2025, 3, 3, hour, minute).value();
}

DayPlan planWith(std::vector<DayPlan::Block> blocks)
{
    return DayPlan{berlin(0, 0), std::move(blocks)};
}

TEST(DayPlan, RendersOneLinePerBlockWithTheKindsMarker)
{
    // The expected literal below is split after the en dash because a \x escape takes in every hex
    // digit that follows; joined up, the 10 of 10:30 would become part of the escape.
    const DayPlan::Block deepWork{berlin(9, 0), berlin(10, 30), "Deep work", Kind::focus,
                                  "notifications off"};
    // Hyphen, space, 09:00, en dash, 10:30, space, U+1F3AF, space, title, space, em dash, space.
    EXPECT_EQ(planWith({deepWork}).markdown(kBerlin),
              "- 09:00\xE2\x80\x93"
              "10:30 \xF0\x9F\x8E\xAF Deep work \xE2\x80\x94 notifications off");

    DayPlan::Block noNote = deepWork;
    noNote.note = "";
    EXPECT_EQ(planWith({noNote}).markdown(kBerlin), "- 09:00\u201310:30 \U0001F3AF Deep work");

    // Start equals end, and the line still prints both times, 07:30–07:30.
    const DayPlan::Block allDay{berlin(7, 30), berlin(7, 30), "Holiday", Kind::event, "all day"};
    const DayPlan::Block lunch{berlin(12, 0), berlin(12, 45), "Lunch", Kind::lunch, ""};
    EXPECT_EQ(planWith({allDay, deepWork, lunch}).markdown(kBerlin),
              "- 07:30\u201307:30 \U0001F4C5 Holiday \u2014 all day\n"
              "- 09:00\u201310:30 \U0001F3AF Deep work \u2014 notifications off\n"
              "- 12:00\u201312:45 \U0001F37D Lunch");
    EXPECT_EQ(planWith({}).markdown(kBerlin), "");
}

TEST(DayPlan, KindsHaveTheirRawValuesAndMarkers)
{
    struct Case
    {
        Kind kind;
        const char *rawValue;
        const char *marker; // UTF-8 bytes of the code points
    };
    const Case cases[] = {
        {Kind::event, "event", "\xF0\x9F\x93\x85"},             // U+1F4C5
        {Kind::focus, "focus", "\xF0\x9F\x8E\xAF"},             // U+1F3AF
        {Kind::email, "email", "\xE2\x9C\x89\xEF\xB8\x8F"},     // U+2709 U+FE0F
        {Kind::routine, "routine", "\xE2\x98\x80\xEF\xB8\x8F"}, // U+2600 U+FE0F
        {Kind::lunch, "lunch", "\xF0\x9F\x8D\xBD"},             // U+1F37D alone
        {Kind::breakTime, "break", "\xE2\x98\x95\xEF\xB8\x8F"}, // U+2615 U+FE0F
        {Kind::windDown, "windDown", "\xF0\x9F\x8C\x99"},       // U+1F319
    };
    for (const auto &c : cases) {
        EXPECT_EQ(DayPlan::Block::toString(c.kind), c.rawValue);
        EXPECT_EQ(DayPlan::Block::kindFromString(c.rawValue), c.kind);
        EXPECT_EQ(DayPlan::Block::marker(c.kind), c.marker) << c.rawValue;
        EXPECT_EQ(toJSON(c.kind), JSONValue(c.rawValue));
        const DayPlan::Block block{berlin(15, 0), berlin(15, 15), "T", c.kind, ""};
        EXPECT_EQ(planWith({block}).markdown(kBerlin),
                  std::string("- 15:00\u201315:15 ") + c.marker + " T");
    }
    // Near misses: the enumerator's name instead of its raw value, wrong capitals, and no text at
    // all.
    for (const char *text : {"breakTime", "Break", "winddown", "Event", ""})
        EXPECT_FALSE(DayPlan::Block::kindFromString(text)) << text;
}

TEST(DayPlan, TimesAreReadInTheCalendarsZone)
{
    const DayPlan plan =
        planWith({DayPlan::Block{berlin(9, 0), berlin(10, 30), "Deep work", Kind::focus, ""}});
    EXPECT_EQ(plan.markdown(kBerlin), "- 09:00\u201310:30 \U0001F3AF Deep work");
    // 09:00 in Berlin is 08:00 UTC and so 03:00 in New York; the instants are the same, only the
    // reading differs.
    EXPECT_EQ(plan.markdown(kNewYork), "- 03:00\u201304:30 \U0001F3AF Deep work");
}

TEST(DayPlan, JSONKeepsEveryKeyAndRefusesUnknownKinds)
{
    const DayPlan plan = planWith({
        DayPlan::Block{berlin(7, 30), berlin(8, 0), "Start slow", Kind::routine, ""},
        DayPlan::Block{berlin(15, 0), berlin(15, 15), "Break", Kind::breakTime, ""},
    });
    const std::string text = JSONFileStore<DayPlan>::encode(plan);
    const JSONValue json = JSONValue::parse(text);
    // Both sides are parsed before comparing, so whitespace does not matter. The date falls on
    // March 2 because midnight in Berlin on March 3 is 23:00 UTC the day before.
    EXPECT_EQ(json, JSONValue::parse(R"({"date":"2025-03-02T23:00:00Z","blocks":[
        {"start":"2025-03-03T06:30:00Z","end":"2025-03-03T07:00:00Z","title":"Start slow",
         "kind":"routine","note":""},
        {"start":"2025-03-03T14:00:00Z","end":"2025-03-03T14:15:00Z","title":"Break",
         "kind":"break","note":""}]})"));
    EXPECT_EQ(JSONFileStore<DayPlan>::decode(text), plan);
    // Equal plans must hash alike, including one rebuilt from its own JSON.
    EXPECT_EQ(std::hash<DayPlan>{}(JSONFileStore<DayPlan>::decode(text)),
              std::hash<DayPlan>{}(plan));

    // A plan without blocks still writes the key, with an empty array, since decoding requires it.
    EXPECT_EQ(toJSON(planWith({})), JSONValue::parse(R"({"date":"2025-03-02T23:00:00Z",
        "blocks":[]})"));

    // Edits a copy, so json stays intact for the loops below.
    JSONValue breakTime = json;
    (*breakTime.objectPointer())["blocks"].arrayPointer()->at(1).set("kind", "breakTime");
    EXPECT_THROW(fromJSON<DayPlan>(breakTime), DecodingError);
    for (const char *key : {"start", "end", "title", "kind", "note"}) {
        // A fresh copy for each key means exactly one is missing at a time, and a failure names
        // the key that was wrongly treated as optional.
        JSONValue missing = json;
        (*missing.objectPointer())["blocks"].arrayPointer()->at(0).objectPointer()->erase(key);
        EXPECT_THROW(fromJSON<DayPlan>(missing), DecodingError) << key;
    }
    for (const char *key : {"date", "blocks"}) {
        JSONValue missing = json;
        missing.objectPointer()->erase(key);
        EXPECT_THROW(fromJSON<DayPlan>(missing), DecodingError) << key;
    }
}

} // namespace
} // namespace ondrix
