#pragma once
// The user's preferences for the insights layer: the morning briefing and its drafts, activity
// learning, muted senders and when the last briefing ran. Kept as settings.json in the insights
// folder, read leniently field by field. A plain value: copy it freely between threads.

#include "OndrixCore/Foundation/Date.h"
#include "OndrixCore/Foundation/JSONCoding.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ondrix {

struct InsightSettings
{
    bool dawnEnabled = true;      // the morning briefing prepares itself
    int64_t dawnLeadMinutes = 45; // before the learned wake time; 0...180 when read
    bool draftReplies = true;     // the briefing drafts replies
    int64_t maxDrafts = 3;        // drafts per briefing; 0...10 when read
    bool saveDraftsToMail = false;
    bool addPlanToCalendar = false;
    bool learnActivity = true;             // activity samples are stored
    std::vector<std::string> mutedSenders; // stored as given, compared lower-cased
    std::optional<Date> lastDawnRun;       // when the last briefing finished

    friend bool operator==(const InsightSettings &, const InsightSettings &) = default;
};

// Keys are the field names; "lastDawnRun" is written only when set. Reading is lenient: a key
// that is missing, null or of the wrong kind takes its default and the others keep their
// values. An integer must be a whole JSON number inside the 64-bit range (5.0 reads as 5; 5.5,
// 1e300 and "5" take the default); dawnLeadMinutes is then clamped to 0...180 and maxDrafts to
// 0...10. A mutedSenders list with any element that is not a string reads as empty. Throws
// DecodingError only when the value is not a JSON object.
template <> struct JSONCoder<InsightSettings>
{
    static JSONValue encode(const InsightSettings &settings, DateCoding dates);
    static InsightSettings decode(const JSONValue &json, DateCoding dates);
};

} // namespace ondrix

template <> struct std::hash<ondrix::InsightSettings>
{
    size_t operator()(const ondrix::InsightSettings &settings) const;
};
