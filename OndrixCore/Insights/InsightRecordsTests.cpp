/*
 * Checks the plain records used for insights: which JSON keys they write, which they insist on,
 * and how equality and hashing treat their fields. Sample builders return a fresh, fully filled
 * record for each call, and one generic check takes such a record through encoding, decoding and
 * damaged input. The remaining tests cover what that check cannot express, such as address
 * lowering, lost fractions of a second and absent optional values. Records are read back through
 * the file store's own encoder and decoder, without touching the disk.
 */
#include "OndrixCore/Insights/ActivitySample.h"
#include "OndrixCore/Insights/CalendarItem.h"
#include "OndrixCore/Insights/DraftReply.h"
#include "OndrixCore/Insights/MailItem.h"
#include "OndrixCore/Insights/ScreenEvent.h"
#include "OndrixCore/Insights/TrackItem.h"
#include "OndrixCore/Storage/JSONFileStore.h"

#include <functional>
#include <gtest/gtest.h>
#include <set>

namespace ondrix {
namespace {

// Has no fraction of a second, so the samples survive the whole-second date format and can be
// compared for equality after a round trip.
const Date kMorning = Date::fromISO8601("2025-03-03T09:30:00Z").value();

// The addresses are already lower case, so the constructor leaves them alone. Two recipients let a
// later test remove one and still have a non-empty list.
MailItem sampleMail()
{
    return MailItem("m-1", "Ana Lima", "ana@x.com", {"me@x.com", "bo@x.com"}, "Deck", kMorning,
                    true, false, true, "Here it is", false, "INBOX");
}

TrackItem sampleTrack()
{
    // Sets lastPlayed, an hour before kMorning. The strict check expects optional keys to be
    // present in its sample, so this must not be left empty.
    return TrackItem{"Song", "Band", "Album", "Jazz", 12, kMorning - 3600, "music:ABC"};
}

DraftReply sampleDraft()
{
    return DraftReply{"m-1", "ana@x.com", "Ana", "Deck", "Thanks!", {"New sender"}, false};
}

// Written the way every insights file is written, and read back.
template <typename T> T throughFile(const T &value)
{
    // Dates pass through their text form here, so a value with a fractional second does not come
    // back equal.
    return JSONFileStore<T>::decode(JSONFileStore<T>::encode(value));
}

// Gives the top-level keys only; the keys of a nested record, such as a track inside an activity
// sample, are not included. The argument must be a JSON object, since the pointer is dereferenced
// directly.
std::set<std::string> keysOf(const JSONValue &json)
{
    std::set<std::string> keys;
    for (const auto &[key, member] : *json.objectPointer())
        keys.insert(key);
    return keys;
}

// Runs one record through the rules shared by these types: exact key names, a lossless round trip
// with an equal hash, an error for each required key that is missing or of the wrong type, and
// tolerance of unknown keys. The value must have all its optional fields set and hold dates of
// whole seconds, or the first comparisons fail.
template <typename T>
void expectStrictRecord(const T &value, const std::set<std::string> &required,
                        const std::set<std::string> &optional = {})
{
    const JSONValue json = toJSON(value);
    std::set<std::string> all = required;
    all.insert(optional.begin(), optional.end());
    // Compares whole sets, so a field newly written to JSON fails here until it is listed as
    // required or optional.
    EXPECT_EQ(keysOf(json), all);
    EXPECT_EQ(throughFile(value), value);
    EXPECT_EQ(std::hash<T>{}(throughFile(value)), std::hash<T>{}(value));

    // Each round starts again from the intact JSON, so a failure is down to the one key named in
    // the message.
    for (const auto &key : required) {
        JSONValue missing = json;
        missing.objectPointer()->erase(key);
        EXPECT_THROW(fromJSON<T>(missing), DecodingError) << key;
        JSONValue wrong = json;
        // An empty object is the wrong type for every required field these records have, which are
        // texts, numbers, booleans, dates and lists, so one value serves for all.
        wrong.set(key, JSONValue(JSONValue::Object{}));
        EXPECT_THROW(fromJSON<T>(wrong), DecodingError) << key;
    }
    // Files holding keys this code does not know must still load, with the extra key ignored.
    JSONValue extra = json;
    extra.set("unknownKey", 1);
    EXPECT_EQ(fromJSON<T>(extra), value);
}

TEST(MailItem, ConstructorLowersTheAddressesOnly)
{
    struct Case
    {
        std::string given;
        std::string stored;
    };
    // The second case changes length as well: one character becomes an i followed by a combining
    // dot, so lowering cannot be done byte by byte or in place.
    const Case cases[] = {
        {"Ana@X.COM", "ana@x.com"},
        // Full mapping in the root locale: a dotted capital I keeps its dot as a combining mark.
        {"\u0130", "i\u0307"},
        {"ana@x.com", "ana@x.com"},
    };
    for (const auto &c : cases) {
        // The same address is given as sender and recipient, to show that both go through the same
        // lowering. The other texts contain capitals that must survive.
        const MailItem mail("ID-1", "Ana LIMA", c.given, {c.given, "BO@X.COM"}, "Re: DECK",
                            kMorning, false, false, false, "SEE ATTACHED", true, "INBOX");
        EXPECT_EQ(mail.senderAddress, c.stored) << c.given;
        EXPECT_EQ(mail.to, (std::vector<std::string>{c.stored, "bo@x.com"})) << c.given;
        EXPECT_EQ(mail.id, "ID-1");
        EXPECT_EQ(mail.senderName, "Ana LIMA");
        EXPECT_EQ(mail.subject, "Re: DECK");
        EXPECT_EQ(mail.snippet, "SEE ATTACHED");
        EXPECT_EQ(mail.mailbox, "INBOX");
    }
}

TEST(MailItem, DecodingKeepsTheAddressCaseFound)
{
    JSONValue json = toJSON(sampleMail());
    json.set("senderAddress", "A@X.COM");
    json.set("to", JSONValue::array({"Me@X.com"}));
    const auto mail = fromJSON<MailItem>(json);
    EXPECT_EQ(mail.senderAddress, "A@X.COM");
    EXPECT_EQ(mail.to, std::vector<std::string>{"Me@X.com"});
}

TEST(InsightRecords, KeysAreTheFieldNamesAndEveryRequiredOneIsRequired)
{
    expectStrictRecord(sampleMail(),
                       {"id", "senderName", "senderAddress", "to", "subject", "date", "isRead",
                        "wasRepliedTo", "isFlagged", "snippet", "isFromMe", "mailbox"});
    expectStrictRecord(CalendarItem{"Standup", kMorning, kMorning + 900, false, "Room 1", "Work"},
                       {"title", "start", "end", "isAllDay", "location", "calendar"});
    // lastPlayed is listed apart because its absence is legal; every other key of a track is
    // required.
    expectStrictRecord(sampleTrack(), {"name", "artist", "album", "genre", "playCount", "ref"},
                       {"lastPlayed"});
    expectStrictRecord(ScreenEvent{kMorning, true}, {"date", "isOn"});
    // nowPlaying holds a whole track, so the round trip covers a nested record and its date too.
    expectStrictRecord(ActivitySample{kMorning, "Xcode", "com.apple.dt.Xcode", 3.5, sampleTrack()},
                       {"date", "app", "bundleID", "idleSeconds"}, {"nowPlaying"});
    expectStrictRecord(sampleDraft(),
                       {"messageID", "to", "toName", "subject", "body", "why", "savedToMail"});
}

TEST(InsightRecords, DatesAreWrittenAsISO8601WithWholeSeconds)
{
    EXPECT_EQ(*toJSON(sampleMail()).find("date"), JSONValue("2025-03-03T09:30:00Z"));
    // The sample's 09:30 less 3600 seconds.
    EXPECT_EQ(*toJSON(sampleTrack()).find("lastPlayed"), JSONValue("2025-03-03T08:30:00Z"));
}

TEST(InsightRecords, AbsentOptionalsAreLeftOutAndNullOrMissingReadAsAbsent)
{
    TrackItem track = sampleTrack();
    track.lastPlayed.reset();
    // The key is left out altogether instead of being written as null.
    EXPECT_EQ(toJSON(track).find("lastPlayed"), nullptr);
    EXPECT_EQ(throughFile(track), track);
    JSONValue nullDate = toJSON(track);
    // Null is never written by this encoder but must still be accepted, with the same meaning as a
    // missing key.
    nullDate.set("lastPlayed", nullptr);
    EXPECT_EQ(fromJSON<TrackItem>(nullDate).lastPlayed, std::nullopt);

    const ActivitySample idle{kMorning, "", "", 600, std::nullopt};
    EXPECT_EQ(toJSON(idle).find("nowPlaying"), nullptr);
    EXPECT_EQ(throughFile(idle), idle);
    JSONValue nullTrack = toJSON(idle);
    nullTrack.set("nowPlaying", nullptr);
    EXPECT_EQ(fromJSON<ActivitySample>(nullTrack).nowPlaying, std::nullopt);

    // Absent and present never compare equal.
    EXPECT_NE(idle, (ActivitySample{kMorning, "", "", 600, sampleTrack()}));
    EXPECT_NE(track, sampleTrack());
}

TEST(InsightRecords, FractionsOfASecondAreLostOnTheWayThroughAFile)
{
    MailItem mail = sampleMail();
    // 0.7 tells cutting off from rounding: rounding would give 09:30:01, while the expected result
    // is 09:30:00.
    mail.date = kMorning + 0.7;
    const MailItem back = throughFile(mail);
    EXPECT_EQ(back.date, kMorning);
    // Equality sees the fraction, so a record kept in memory can differ from the same record
    // loaded from a file.
    EXPECT_NE(back, mail);

    const ScreenEvent event{kMorning + 0.7, false};
    EXPECT_EQ(throughFile(event).date, kMorning);
    EXPECT_NE(throughFile(event), event);
}

TEST(InsightRecords, EqualityAndHashingSeeEveryFieldOfAMail)
{
    const MailItem original = sampleMail();
    // One change for each field of a mail, with the id first. A new field needs an entry here, or
    // leaving it out of equality or hashing goes unnoticed.
    const std::function<void(MailItem &)> changes[] = {
        [](MailItem &m) { m.id = "m-2"; },
        [](MailItem &m) { m.senderName = "Ana"; },
        [](MailItem &m) { m.senderAddress = "bo@x.com"; },
        [](MailItem &m) { m.to.pop_back(); },
        [](MailItem &m) { m.subject = "Deck v2"; },
        [](MailItem &m) { m.date = m.date + 0.25; },
        [](MailItem &m) { m.isRead = !m.isRead; },
        [](MailItem &m) { m.wasRepliedTo = !m.wasRepliedTo; },
        [](MailItem &m) { m.isFlagged = !m.isFlagged; },
        [](MailItem &m) { m.snippet = ""; },
        [](MailItem &m) { m.isFromMe = !m.isFromMe; },
        [](MailItem &m) { m.mailbox = "Sent"; },
    };
    const std::hash<MailItem> hash;
    for (size_t i = 0; i < std::size(changes); ++i) {
        MailItem changed = original;
        changes[i](changed);
        // Only the first change touches the id, so the other mails share an id and still must
        // differ: equality is by value, not by identity.
        EXPECT_EQ(changed.id == original.id, i != 0);
        EXPECT_NE(changed, original) << "change " << i;
        // Different values are allowed to share a hash in general; for these samples a match would
        // most likely mean that a field is not fed to the hash.
        EXPECT_NE(hash(changed), hash(original)) << "change " << i;
    }
    EXPECT_EQ(hash(MailItem(original)), hash(original));
}

TEST(ActivitySample, IsActiveOnlyBelowTwoMinutesIdle)
{
    struct Case
    {
        double idleSeconds;
        bool active;
    };
    // The limit is strict: 119.9 seconds still counts as active, exactly 120 does not.
    for (const auto &c : {Case{0, true}, Case{119.9, true}, Case{120, false}, Case{3600, false}}) {
        EXPECT_EQ(
            (ActivitySample{kMorning, "Mail", "com.apple.mail", c.idleSeconds, {}}.isActive()),
            c.active)
            << c.idleSeconds;
    }
}

TEST(DraftReply, IsIdentifiedByTheMailButComparedByEveryField)
{
    DraftReply other = sampleDraft();
    other.body = "Thanks, will do.";
    // The id follows the mail answered, not the text, so two drafts for one mail share it and code
    // keyed by id treats them as the same entry.
    EXPECT_EQ(other.id(), sampleDraft().id());
    EXPECT_NE(other, sampleDraft());
    EXPECT_NE(std::hash<DraftReply>{}(other), std::hash<DraftReply>{}(sampleDraft()));

    JSONValue json = toJSON(sampleDraft());
    // The list of reasons is required even though it could be empty; a missing key does not read
    // as an empty list.
    json.objectPointer()->erase("why");
    EXPECT_THROW(fromJSON<DraftReply>(json), DecodingError);
}

} // namespace
} // namespace ondrix
