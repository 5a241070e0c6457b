#pragma once
// The morning briefing: for one day, the learned rhythm, the day's events, the ranked inbox,
// reply drafts, the day plan, open loops, a morning soundtrack and a note for every step of its
// preparation that failed, with a one-sentence headline and a Markdown rendering. A plain
// value: copy it freely between threads. The renderings read no clock and no file.

#include "OndrixCore/Foundation/Calendar.h"
#include "OndrixCore/Foundation/Date.h"
#include "OndrixCore/Foundation/JSONCoding.h"
#include "OndrixCore/Insights/CalendarItem.h"
#include "OndrixCore/Insights/DayPlan.h"
#include "OndrixCore/Insights/DraftReply.h"
#include "OndrixCore/Insights/InboxTriage.h"
#include "OndrixCore/Insights/OpenLoops.h"
#include "OndrixCore/Insights/Rhythm.h"
#include "OndrixCore/Insights/TrackItem.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace ondrix {

struct Briefing
{
    Date createdAt;                               // when it was assembled, after every step
    Date day;                                     // the start of the local day it is for
    Rhythm rhythm;                                // the rhythm learned while preparing
    std::vector<CalendarItem> events;             // that day's events, all-day ones included
    std::vector<InboxTriage::Verdict> priorities; // the ranked inbox, best first
    std::vector<DraftReply> drafts;               // in the order of the verdicts they answer
    DayPlan plan;
    OpenLoops loops;
    std::vector<TrackItem> soundtrack; // the morning playlist
    std::vector<std::string> notes;    // one line per failed step, in step order

    // "Today: 3 events, 1 email needs you, 2 replies drafted." Timed events count as
    // meetings; all-day ones do not.
    std::string headline() const;

    // The whole briefing as Markdown: title and headline, what matters in the inbox (first 8
    // verdicts, low priority ones only counted), the replies, the plan (its times written in
    // `calendar`; production passes Calendar::current()), open loops (5 of each kind), the
    // soundtrack (5 tracks), the rhythm in italics and the notes as warnings.
    std::string markdown(const Calendar &calendar) const;

    friend bool operator==(const Briefing &, const Briefing &) = default;
};

// Keys are the field names; all ten are written and all ten are required (null or a wrong
// kind fails the whole decode); other keys are ignored.
template <> struct JSONCoder<Briefing>
{
    static JSONValue encode(const Briefing &briefing, DateCoding dates);
    static Briefing decode(const JSONValue &json, DateCoding dates);
};

} // namespace ondrix

template <> struct std::hash<ondrix::Briefing>
{
    size_t operator()(const ondrix::Briefing &briefing) const;
};
