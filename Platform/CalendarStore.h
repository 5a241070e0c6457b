#pragma once
// The user's calendars and their events, as a calendar app keeps them: access that the user
// grants, calendars with a title and a colour, events read over a span of time (repeating ones
// expanded into their occurrences) and new calendars and events saved at once.
//
// Implementations are thread-safe: any number of calls may run at once. Calls block on local
// files or on the user's answer; never make them from the GUI thread.

#include "OndrixCore/Foundation/Date.h"
#include "OndrixCore/Foundation/Error.h"

#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace ondrix {

// What the user allowed this program to do with the calendars.
enum class CalendarAuthorization { notDetermined, restricted, denied, fullAccess, writeOnly };

// A failure of the store itself (a file that could not be written, ...), described for the user.
class CalendarStoreError final : public Error
{
public:
    using Error::Error;
};

struct StoredCalendar
{
    std::string identifier; // stable while the calendar exists
    std::string title;
    std::string color; // "#RRGGBB", "" when the calendar has none

    friend bool operator==(const StoredCalendar &, const StoredCalendar &) = default;
};

// One event, or one occurrence of a repeating event.
struct StoredEvent
{
    std::string title; // "" when the event has none
    Date start;
    Date end;
    bool isAllDay = false; // all-day dates begin and end at local midnight
    std::string location;  // "" when none
    std::string notes;     // "" when none
    std::string calendarIdentifier;
    std::string calendarTitle;

    friend bool operator==(const StoredEvent &, const StoredEvent &) = default;
};

class CalendarStore
{
public:
    virtual ~CalendarStore() = default;

    // What may be done now. Never throws.
    virtual CalendarAuthorization authorization() = 0;

    // Asks for full access (the user may be asked) and returns whether it was granted. Throws
    // CalendarStoreError when the request itself fails, Cancelled when `stop` ends the wait.
    virtual bool requestFullAccess(std::stop_token stop) = 0;

    // Every calendar that holds events, in the store's order. Throws CalendarStoreError.
    virtual std::vector<StoredCalendar> calendars() = 0;

    // The events that overlap [from, to] in the calendars with these identifiers (every
    // calendar when `calendarIdentifiers` is nullopt), ordered by start. Throws
    // CalendarStoreError.
    virtual std::vector<StoredEvent>
    events(Date from, Date to,
           const std::optional<std::vector<std::string>> &calendarIdentifiers) = 0;

    // Creates and saves a calendar; nullopt when the store has no place for new calendars.
    // Throws CalendarStoreError when saving fails.
    virtual std::optional<StoredCalendar> makeCalendar(const std::string &title,
                                                       const std::string &color) = 0;

    // Saves a new single (not repeating) event into the calendar `event.calendarIdentifier`;
    // `isAllDay` and `calendarTitle` are not used. Throws CalendarStoreError when saving fails.
    virtual void saveEvent(const StoredEvent &event) = 0;

    // The user's own calendars on this machine (see VdirCalendarStore).
    static std::shared_ptr<CalendarStore> forUser();
};

} // namespace ondrix
