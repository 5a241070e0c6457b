#pragma once
// The production source of personal signals. Mail, the music library, playback and Spotify are
// read and driven through JavaScript for Automation scripts run by the system's script runner
// (/usr/bin/osascript), Mail started with /usr/bin/open and the display history read from
// /usr/bin/pmset, all through an injected process runner; those programs exist only on macOS,
// so elsewhere these calls fail with the runner's "Couldn't run ..." text (or find nothing).
// Events come from a calendar store, the track playing now from the session's media players
// (or the now-playing script when no players are given), the front app and idle time from the
// desktop; each is injected.
//
// Thread-safe: every call may come from any thread at once, each waiting on its own process.
// The only state is the cache of the user's addresses, behind a lock. Every call except
// frontmost() and idleSeconds() blocks on outside programs; never call them from the GUI
// thread.

#include "OndrixCore/Foundation/JSONValue.h"
#include "OndrixCore/Foundation/Mutex.h"
#include "OndrixCore/Foundation/Sleep.h"
#include "OndrixSystem/Insights/DesktopSignals.h"
#include "OndrixSystem/Insights/SignalError.h"
#include "OndrixSystem/Process/ProcessRunner.h"
#include "Platform/CalendarStore.h"
#include "Platform/DesktopActivity.h"
#include "Platform/MediaPlayers.h"

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ondrix {

class MacSignals final : public DesktopSignals
{
public:
    static constexpr const char *kScriptRunner = "/usr/bin/osascript";
    static constexpr const char *kOpenProgram = "/usr/bin/open";
    static constexpr const char *kPowerLogProgram = "/usr/bin/pmset";
    static constexpr const char *kMailID = "com.apple.mail";
    static constexpr const char *kMusicID = "com.apple.Music";
    static constexpr const char *kSpotifyID = "com.spotify.client";
    // The calendar that holds the planned blocks; never read back as busy time.
    static constexpr const char *kOwnCalendar = "Ondrix";
    // The colour of a calendar made here: the system's purple.
    static constexpr const char *kCalendarColor = "#AF52DE";
    static constexpr const char *kEventNotes =
        "Planned by Ondrix around your calendar and focus hours.";

    static constexpr const char *kAutomationMessage =
        "Ondrix can't read this app: AppleScript and Shortcuts are not available on Linux.";
    static constexpr const char *kMailNotRunningMessage =
        "Mail couldn't be opened. Add your email accounts to the Mail app so Ondrix can read "
        "them.";
    static constexpr const char *kCalendarMessage =
        "Ondrix can't read your calendar yet. It needs to read and write the calendar folder "
        "($ONDRIX_CALENDAR_DIR, else ~/.local/share/calendars).";
    static constexpr const char *kNoCalendarSourceMessage = "No calendar account to add events to.";
    static constexpr const char *kNoSongsMessage =
        "Couldn't find those songs in your Music library.";

    // Runs a program the way runProcess() does (same arguments, result and Cancelled).
    using Runner = std::function<ProcessResult(
        const std::string &path, const std::vector<std::string> &arguments, double timeout,
        const std::optional<std::string> &input, std::stop_token stop)>;
    // Whether an application with this bundle identifier runs now. Quick; never throws.
    using RunningProbe = std::function<bool(const std::string &bundleID)>;

    struct Services
    {
        Runner run;                                 // required
        RunningProbe isRunning;                     // required
        std::shared_ptr<CalendarStore> calendars;   // required
        std::shared_ptr<DesktopActivity> desktop;   // null: no desktop ("" and +infinity)
        std::shared_ptr<MediaPlayers> mediaPlayers; // null: the now-playing script runs
        SleepFunction sleep = realSleep();          // the waits for Mail to start
    };

    explicit MacSignals(Services services);

    // This machine's source: runProcess(), the session's media players (which also tell
    // whether Spotify runs; no Apple application ever does here), the user's calendar folder
    // and the X11 desktop.
    static std::shared_ptr<MacSignals> forDesktop();

    // runProcess() as a Runner.
    static Runner processRunner();
    // Spotify runs while a player named "spotify" is on the session bus; the Apple
    // applications never run here.
    static RunningProbe mediaPlayerProbe(std::shared_ptr<MediaPlayers> players);

    // Mail. Each throws SignalError (the runner's failure or a message of this class), or
    // Cancelled.
    std::vector<MailItem> inbox(int limit, int snippets, std::stop_token stop) override;
    std::vector<MailItem> sent(int limit, int bodies, std::stop_token stop) override;
    // Cached once it found an address; an empty list is asked again next time.
    std::vector<std::string> myAddresses(std::stop_token stop) override;
    void saveDraft(const MailItem &replyingTo, const std::string &body,
                   std::stop_token stop) override;

    // The calendar store. Throws SignalError without access, the store's error otherwise.
    std::vector<CalendarItem> events(Date from, Date to, std::stop_token stop) override;
    void addEvent(const CalendarItem &item, const std::optional<std::string> &calendar,
                  std::stop_token stop) override;
    bool addEventIfNew(const CalendarItem &item, const std::optional<std::string> &calendar,
                       std::stop_token stop) override;

    // Music, Spotify and the power log.
    std::vector<TrackItem> topTracks(int limit, std::stop_token stop) override;
    std::vector<ScreenEvent> screenHistory(std::stop_token stop) override;
    std::string play(const std::vector<TrackItem> &tracks, std::stop_token stop) override;

    std::optional<TrackItem> nowPlaying(std::stop_token stop) override;
    std::pair<std::string, std::string> frontmost() override;
    double idleSeconds() override;

    // Runs one script with a time-out in seconds and returns what it printed, parsed as JSON
    // (null when it is not JSON). Throws SignalError when the runner gives no status or a
    // non-zero one, Cancelled when `stop` ends it.
    JSONValue jxa(const std::string &script, double timeout, std::stop_token stop);

    // Starts Mail when it is not running and waits for it a while. Never throws.
    void ensureMail(std::stop_token stop);

    // Mail records from a listing result. Throws SignalError when the listing says Mail is not
    // running.
    static std::vector<MailItem> parseMail(const JSONValue &listing,
                                           const std::set<std::string> &mine,
                                           const std::string &mailbox);
    // Mail's sender text as (display name, lower-case address).
    static std::pair<std::string, std::string> splitSender(std::string_view sender);
    // One track object of the music scripts; members missing or of another type take their
    // defaults.
    static TrackItem track(const JSONValue &object);
    // The display on and off lines of `pmset -g log`, in the log's order.
    static std::vector<ScreenEvent> parsePowerLog(std::string_view text);
    // A media player's track: ref "spotify:track:<id>" for Spotify's player, else "".
    static TrackItem track(const MediaTrack &playing);

private:
    void calendarAccess(std::stop_token stop);
    // Sleeps that a stop cuts short without failing.
    void pause(double seconds, std::stop_token stop) const;

    const Services m_services;

    mutable Mutex m_mutex;
    std::optional<std::vector<std::string>> m_cachedAddresses ONDRIX_GUARDED_BY(m_mutex);
};

} // namespace ondrix
