#include "OndrixCore/Insights/DayPlanner.h"

#include <algorithm>
#include <optional>

namespace ondrix {

namespace {

using Kind = DayPlan::Block::Kind;

// No suggestion and no free stretch is shorter than a quarter of an hour.
constexpr double kShortestSeconds = 900;

struct Span
{
    Date start;
    Date end;
};

struct Suggestion
{
    std::string title;
    Kind kind;
    int64_t minutes;
    std::vector<int64_t> preferredHours;
    std::optional<int64_t> earliestMinute;
    std::string note;
};

// The working state of one planning run. Minute and hour values become seconds in double, so
// that no rhythm value, however large, overflows an integer on the way.
class Run
{
public:
    Run(const DayPlanner::Inputs &inputs, const Calendar &calendar)
        : m_inputs(inputs), m_startOfDay(calendar.startOfDay(inputs.day))
    {
        const int64_t wake = inputs.rhythm.wake;
        const int64_t bedtime = inputs.rhythm.bedtime;
        m_bedMinute =
            bedtime >= wake ? static_cast<double>(bedtime) : static_cast<double>(bedtime) + 1440.0;
        m_dayStart = minute(static_cast<double>(wake));
        m_dayEnd = minute(m_bedMinute - 60);
    }

    DayPlan plan()
    {
        addTimedEvents();
        addAllDayEvents();
        add({m_dayStart, m_dayStart + 1800}, "Start slow: your briefing and plan", Kind::routine,
            "", true);
        placeSuggestions();
        add({m_dayEnd, minute(m_bedMinute)}, "Wind down", Kind::windDown, "screens off soon",
            false);

        // Stable, so blocks equal in both keys keep the order in which they were made.
        std::stable_sort(m_blocks.begin(), m_blocks.end(),
                         [](const DayPlan::Block &a, const DayPlan::Block &b) {
                             if (a.start != b.start)
                                 return a.start < b.start;
                             return a.end < b.end;
                         });
        return DayPlan{m_startOfDay, std::move(m_blocks)};
    }

private:
    Date minute(double minutes) const { return m_startOfDay + minutes * 60.0; }
    Date mark(int64_t hour) const { return m_startOfDay + static_cast<double>(hour) * 3600.0; }

    void add(Span span, std::string title, Kind kind, std::string note, bool busy)
    {
        m_blocks.push_back(
            DayPlan::Block{span.start, span.end, std::move(title), kind, std::move(note)});
        if (busy)
            m_busy.push_back(span);
    }

    void addTimedEvents()
    {
        std::vector<CalendarItem> kept;
        for (const CalendarItem &event : m_inputs.events) {
            if (!event.isAllDay && event.end > m_dayStart && event.start < m_dayEnd)
                kept.push_back(event);
        }
        std::stable_sort(
            kept.begin(), kept.end(),
            [](const CalendarItem &a, const CalendarItem &b) { return a.start < b.start; });
        // An event keeps its own times even where it reaches past the planned day.
        for (const CalendarItem &event : kept)
            add({event.start, event.end}, event.title, Kind::event, event.location, true);
    }

    void addAllDayEvents()
    {
        for (const CalendarItem &event : m_inputs.events) {
            if (event.isAllDay)
                add({m_dayStart, m_dayStart}, event.title, Kind::event, "all day", false);
        }
    }

    void placeSuggestions()
    {
        const Rhythm &rhythm = m_inputs.rhythm;
        const int64_t replies = m_inputs.repliesNeeded;
        // 5 minutes a reply, 15 to 60 minutes; clamped before multiplying, so no count overflows.
        const int64_t inboxMinutes =
            std::clamp<int64_t>(std::clamp<int64_t>(replies, 0, 12) * 5, 15, 60);
        place(
            {"Inbox: replies ready in your briefing", Kind::email, inboxMinutes,
             rhythm.communicationHours, std::nullopt,
             replies == 0 ? std::string("quick scan") : std::to_string(replies) + " need a reply"});
        place({"Lunch", Kind::lunch, 45, {12, 13}, 690, ""});

        std::vector<std::string> tasks = m_inputs.tasks;
        for (int pass = 1; pass <= 2; ++pass) {
            std::string title;
            if (!tasks.empty()) {
                // Taken even when the block then finds no room.
                title = "Deep work: " + tasks.front();
                tasks.erase(tasks.begin());
            } else {
                title = pass == 1 ? "Deep work" : "Deep work (second session)";
            }
            place({title, Kind::focus, 90, rhythm.focusHours, std::nullopt, "notifications off"});
        }
        if (!tasks.empty()) {
            std::string title = "Small tasks: ";
            for (size_t i = 0; i < tasks.size() && i < 3; ++i) {
                if (i > 0)
                    title += "; ";
                title += tasks[i];
            }
            place({title, Kind::focus, 45, {}, std::nullopt, ""});
        }
        place({"Break \u2014 step away from the screen", Kind::breakTime, 15, {15, 16}, 840, ""});
    }

    // Free time between `from` and `to` around everything busy so far, in time order; stretches
    // shorter than a quarter of an hour are left out.
    std::vector<Span> free(Date from, Date to) const
    {
        std::vector<Span> busy = m_busy;
        std::stable_sort(busy.begin(), busy.end(),
                         [](const Span &a, const Span &b) { return a.start < b.start; });
        std::vector<Span> stretches;
        Date cursor = from;
        for (const Span &span : busy) {
            if (!(span.end > cursor && span.start < to))
                continue;
            if (span.start > cursor)
                stretches.push_back({cursor, span.start});
            cursor = std::max(cursor, span.end);
        }
        if (cursor < to)
            stretches.push_back({cursor, to});
        std::erase_if(stretches,
                      [](const Span &span) { return span.end - span.start < kShortestSeconds; });
        return stretches;
    }

    // The first free stretch that touches a preferred hour, else the first one long enough;
    // the block starts on the first preferred mark inside its stretch.
    void place(Suggestion suggestion)
    {
        Date windowStart = m_dayStart + 1800;
        if (suggestion.earliestMinute)
            windowStart =
                std::max(windowStart, minute(static_cast<double>(*suggestion.earliestMinute)));
        const std::vector<Span> stretches = free(windowStart, m_dayEnd);

        std::optional<Span> slot;
        bool preferred = false;
        for (const Span &stretch : stretches) {
            for (const int64_t hour : suggestion.preferredHours) {
                if (stretch.start < mark(hour) + 3600 && stretch.end > mark(hour)) {
                    slot = stretch;
                    preferred = true;
                    break;
                }
            }
            if (slot)
                break;
        }
        if (!slot) {
            const double needed =
                static_cast<double>(std::min<int64_t>(suggestion.minutes, 30)) * 60;
            for (const Span &stretch : stretches) {
                if (stretch.end - stretch.start >= needed) {
                    slot = stretch;
                    break;
                }
            }
        }
        if (!slot)
            return;

        Date start = slot->start;
        if (preferred) {
            for (const int64_t hour : suggestion.preferredHours) {
                if (slot->start <= mark(hour) && mark(hour) < slot->end) {
                    start = mark(hour);
                    break;
                }
            }
        }
        const Date end =
            std::min(start + static_cast<double>(suggestion.minutes) * 60.0, slot->end);
        // A slot cut short by snapping to the hour is not traded for another one.
        if (end - start < kShortestSeconds)
            return;
        add({start, end}, std::move(suggestion.title), suggestion.kind, std::move(suggestion.note),
            true);
    }

    const DayPlanner::Inputs &m_inputs;
    const Date m_startOfDay;
    double m_bedMinute = 0;
    Date m_dayStart;
    Date m_dayEnd;
    std::vector<DayPlan::Block> m_blocks; // in the order made
    std::vector<Span> m_busy;             // in the order added, never sorted in place
};

} // namespace

DayPlan DayPlanner::plan(const Inputs &inputs, const Calendar &calendar)
{
    return Run(inputs, calendar).plan();
}

} // namespace ondrix
