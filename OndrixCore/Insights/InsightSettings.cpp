/*
 * Converts the insight settings to and from JSON and hashes them. Writing stores the values as
 * they are, while reading is forgiving: each key is decoded on its own, falls back to its default
 * when unusable, and the two numbers are then forced into their ranges. Both directions and the
 * hash name the fields one by one, so a new setting has to be added in all three places.
 */
#include "OndrixCore/Insights/InsightSettings.h"

#include "OndrixCore/Insights/InsightHashing.h"

#include <algorithm>

namespace ondrix {

namespace {

// The member under `key` decoded as T, or nullopt when it is missing, null or does not decode:
// one bad key must not cost the user the rest of the settings.
template <typename T>
std::optional<T> lenient(const JSONValue::Object &object, std::string_view key, DateCoding dates)
{
    try {
        // Covers the missing and null cases without an exception; the handler below is for a value
        // of the wrong kind.
        return decodeOptionalMember<T>(object, key, dates);
    } catch (const DecodingError &) {
        // Other exceptions pass through, since just a decoding error means that the stored value
        // is unusable.
        return std::nullopt;
    }
}

} // namespace

// Does no clamping, so a lead time of 240 set in memory is written as 240 and comes back as 180.
JSONValue JSONCoder<InsightSettings>::encode(const InsightSettings &settings, DateCoding dates)
{
    JSONValue::Object object;
    encodeMember(object, "dawnEnabled", settings.dawnEnabled, dates);
    encodeMember(object, "dawnLeadMinutes", settings.dawnLeadMinutes, dates);
    encodeMember(object, "draftReplies", settings.draftReplies, dates);
    encodeMember(object, "maxDrafts", settings.maxDrafts, dates);
    encodeMember(object, "saveDraftsToMail", settings.saveDraftsToMail, dates);
    encodeMember(object, "addPlanToCalendar", settings.addPlanToCalendar, dates);
    encodeMember(object, "learnActivity", settings.learnActivity, dates);
    encodeMember(object, "mutedSenders", settings.mutedSenders, dates);
    encodeMember(object, "lastDawnRun", settings.lastDawnRun, dates);
    return object;
}

InsightSettings JSONCoder<InsightSettings>::decode(const JSONValue &json, DateCoding dates)
{
    // Outside the per-key leniency: an error raised here for the document as a whole reaches the
    // caller instead of turning into default settings.
    const auto &object = requireObject(json);
    // The defaults come from the type's own initial values, so they are not repeated here and
    // cannot drift apart.
    const InsightSettings defaults;
    InsightSettings settings;
    settings.dawnEnabled =
        lenient<bool>(object, "dawnEnabled", dates).value_or(defaults.dawnEnabled);
    // The integer coder takes only a finite, whole number inside int64, tested as a double
    // before any conversion.
    settings.dawnLeadMinutes = std::clamp<int64_t>(
        lenient<int64_t>(object, "dawnLeadMinutes", dates).value_or(defaults.dawnLeadMinutes), 0,
        180);
    settings.draftReplies =
        lenient<bool>(object, "draftReplies", dates).value_or(defaults.draftReplies);
    // An out-of-range number is pulled to the nearest limit, so 25 becomes 10 and -1 becomes 0,
    // while one that does not decode, such as 2.5, gives the default.
    settings.maxDrafts = std::clamp<int64_t>(
        lenient<int64_t>(object, "maxDrafts", dates).value_or(defaults.maxDrafts), 0, 10);
    settings.saveDraftsToMail =
        lenient<bool>(object, "saveDraftsToMail", dates).value_or(defaults.saveDraftsToMail);
    settings.addPlanToCalendar =
        lenient<bool>(object, "addPlanToCalendar", dates).value_or(defaults.addPlanToCalendar);
    settings.learnActivity =
        lenient<bool>(object, "learnActivity", dates).value_or(defaults.learnActivity);
    // The list is taken whole or not at all; when it fails to decode, the default list replaces
    // it.
    settings.mutedSenders = lenient<std::vector<std::string>>(object, "mutedSenders", dates)
                                .value_or(defaults.mutedSenders);
    // Has no default to fall back on: a missing or unreadable date stays absent.
    settings.lastDawnRun = lenient<Date>(object, "lastDawnRun", dates);
    return settings;
}

} // namespace ondrix

// Feeds the fields in a fixed order, and the order of the muted senders counts too: the same
// addresses in another order normally hash differently.
size_t std::hash<ondrix::InsightSettings>::operator()(const ondrix::InsightSettings &settings) const
{
    return ondrix::insights_detail::Hasher()
        .add(settings.dawnEnabled)
        .add(settings.dawnLeadMinutes)
        .add(settings.draftReplies)
        .add(settings.maxDrafts)
        .add(settings.saveDraftsToMail)
        .add(settings.addPlanToCalendar)
        .add(settings.learnActivity)
        .add(settings.mutedSenders)
        .add(settings.lastDawnRun)
        .value();
}
