#pragma once
// The user's calendars as a vdir: a folder of calendar folders, each holding one iCalendar file
// per event, the layout that calendar clients and synchronisers for the command line share. A
// calendar is a subfolder titled by its "displayname" file (else its folder name) and coloured
// by its "color" file; its events are the VEVENTs of its ".ics" files, repeating rules expanded,
// all-day dates at local midnight and floating times in the local zone.
//
// New calendars are folders named by a fresh UUID; new events are files "<UUID>.ics", written
// through a temporary file and renamed into place, readable by the user only. Every text goes
// through the iCalendar writer, which escapes it; no name on disk comes from a title. A text
// that iCalendar cannot carry as it is (blanks at either end, carriage returns, other control
// characters) is kept exactly beside its standard property, so that what is saved reads back
// as it was. Opening the store removes what saves cut off left behind: calendars half made and
// the temporaries of event files.
//
// The root is `$ONDRIX_CALENDAR_DIR`, else `$XDG_DATA_HOME/calendars`, else
// `~/.local/share/calendars`. Access is full when the root can be made, read and written, and
// denied otherwise; there is nobody to ask.
//
// Thread-safe: calls keep no state between them and may run at once. Every call reads or
// writes local files.

#include "Platform/CalendarStore.h"

#include <filesystem>

namespace ondrix {

class VdirCalendarStore final : public CalendarStore
{
public:
    // Removes the leftovers of cut-off saves under `root` (see above); the store's own saves
    // are not under way yet.
    explicit VdirCalendarStore(std::filesystem::path root);

    // The root of this user's calendars, from the environment as it is now.
    static std::filesystem::path defaultRoot();

    const std::filesystem::path &root() const { return m_root; }

    // Makes the root (0700, with missing parents) when it is missing.
    CalendarAuthorization authorization() override;
    // Whether access is full now; nobody is asked.
    bool requestFullAccess(std::stop_token stop) override;
    // Ordered by folder name. The identifier is the folder name.
    std::vector<StoredCalendar> calendars() override;
    // Files that cannot be read or parsed are skipped.
    std::vector<StoredEvent>
    events(Date from, Date to,
           const std::optional<std::vector<std::string>> &calendarIdentifiers) override;
    // A folder named by a new UUID (0700) with "displayname" and "color", made under a
    // temporary name and renamed into place whole.
    std::optional<StoredCalendar> makeCalendar(const std::string &title,
                                               const std::string &color) override;
    // Throws CalendarStoreError when the calendar does not exist or the file cannot be written.
    void saveEvent(const StoredEvent &event) override;

private:
    const std::filesystem::path m_root;
};

} // namespace ondrix
