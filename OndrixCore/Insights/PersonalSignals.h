#pragma once
// The one seam between the insight analyses and the user's own data: every read of mail,
// addresses, calendar, music library and display history, and every write (a reply draft, a
// calendar event, starting playback) goes through it, so every analysis runs against whatever
// source it is given. Implementations must accept calls from any thread at once and do their
// own waiting on the outside applications.
//
// Every call blocks, so never make one from the GUI thread. Each throws ondrix::Error whose
// description is one sentence for the user, written by the source (an app not running, access
// not granted, a time-out, a mail that is gone, nothing playable), and ondrix::Cancelled once
// `stop` is requested while it waits. A call that finds nothing returns an empty list.

#include "OndrixCore/Foundation/Date.h"
#include "OndrixCore/Insights/CalendarItem.h"
#include "OndrixCore/Insights/MailItem.h"
#include "OndrixCore/Insights/ScreenEvent.h"
#include "OndrixCore/Insights/TrackItem.h"

#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace ondrix {

class PersonalSignals
{
public:
    virtual ~PersonalSignals() = default;

    // At most `limit` inbox mails, newest first, mailbox "INBOX", isFromMe set for mail from one
    // of the user's own addresses. `snippets` 0 lets every snippet be ""; a positive value means
    // at least the newest `snippets` mails carry one. How far back to look is the source's own.
    virtual std::vector<MailItem> inbox(int limit, int snippets, std::stop_token stop) = 0;

    // At most `limit` sent mails, newest first, each with isFromMe true and mailbox "Sent". The
    // newest `bodies` carry their body text in `snippet`; all later ones have "".
    virtual std::vector<MailItem> sent(int limit, int bodies, std::stop_token stop) = 0;

    // The user's own addresses, lower case, in no particular order; may be empty.
    virtual std::vector<std::string> myAddresses(std::stop_token stop) = 0;

    // Events overlapping [from, to], all-day ones included, except those of the calendars
    // titled "Ondrix", where this program writes its plan blocks (they are not busy time).
    virtual std::vector<CalendarItem> events(Date from, Date to, std::stop_token stop) = 0;

    // At most `limit` library tracks played at least once, highest playCount first, ref in the
    // "music:" form. Empty when the library cannot be read at the moment.
    virtual std::vector<TrackItem> topTracks(int limit, std::stop_token stop) = 0;

    // Every display on and off event the system still records, oldest first.
    virtual std::vector<ScreenEvent> screenHistory(std::stop_token stop) = 0;

    // Saves, without sending, a reply to that mail (found again in the inbox by its id)
    // addressed to its sender only, with `body` above the quoted mail. Throws when the mail can
    // no longer be found.
    virtual void saveDraft(const MailItem &replyingTo, const std::string &body,
                           std::stop_token stop) = 0;

    // Adds the item (title, start, end) to the calendar with that title, creating it when
    // missing; nullopt means the source's own calendar. The same title twice in the same span
    // leaves one event.
    virtual void addEvent(const CalendarItem &item, const std::optional<std::string> &calendar,
                          std::stop_token stop) = 0;

    // addEvent(), telling whether a new event was saved: false when the calendar already held
    // one of that title in that span. A source that cannot tell keeps this default, which adds
    // and answers true.
    virtual bool addEventIfNew(const CalendarItem &item, const std::optional<std::string> &calendar,
                               std::stop_token stop)
    {
        addEvent(item, calendar, stop);
        return true;
    }

    // Starts playing the tracks, dispatching on the "spotify:" and "music:" refs, and returns
    // one sentence for the user saying what plays. Throws when none of them can be played.
    virtual std::string play(const std::vector<TrackItem> &tracks, std::stop_token stop) = 0;
};

} // namespace ondrix
