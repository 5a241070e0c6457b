#pragma once
// The one stateful object of the insights layer. It owns the insights folder (the settings,
// the stored briefing, the sender profiles and the activity log), reads the user's own data
// only through a PersonalSignals source with fixed budgets, hands what it read to the
// analyses, drafts replies through the model client and prepares the morning briefing.
//
// Thread-safe: any number of calls may run at once, from any threads. One lock guards the
// settings, the cached triage model and the running flag, and it is never held while the
// engine calls the source, the activity log, the model, a callback or another of its own
// operations; calls therefore interleave at every such call and nothing merges concurrent
// requests (two rebuilds of a stale triage model both read the mail; the later one stays).
// A second lock only keeps each write, or read-change-write, of the folder's JSON files in
// one piece.
//
// Every call that reads the source or the model blocks: never make one from the GUI thread.
// Those calls take a stop token and hand it to every source and model call. A stop ends the
// call with Cancelled, also where a failure of the source is otherwise replaced by an empty
// answer or a note, so that a stopped preparation stores nothing.

#include "OndrixCore/Anthropic/AnthropicClient.h"
#include "OndrixCore/Foundation/Calendar.h"
#include "OndrixCore/Foundation/Date.h"
#include "OndrixCore/Foundation/Mutex.h"
#include "OndrixCore/Insights/ActivityLog.h"
#include "OndrixCore/Insights/ActivitySample.h"
#include "OndrixCore/Insights/Briefing.h"
#include "OndrixCore/Insights/DayPlan.h"
#include "OndrixCore/Insights/DraftReply.h"
#include "OndrixCore/Insights/InboxTriage.h"
#include "OndrixCore/Insights/InsightSettings.h"
#include "OndrixCore/Insights/InsightsFolder.h"
#include "OndrixCore/Insights/MusicTaste.h"
#include "OndrixCore/Insights/OpenLoops.h"
#include "OndrixCore/Insights/PersonalSignals.h"
#include "OndrixCore/Insights/Rhythm.h"
#include "OndrixCore/Insights/WritingStyle.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ondrix {

class InsightsEngine final
{
public:
    // The model id to draft with; asked anew for every draft, from the drafting thread.
    using ModelSource = std::function<std::string()>;
    // The user's calendar (zone and locale) as it is now.
    using CalendarSource = std::function<Calendar()>;
    using Clock = std::function<Date()>;
    // Receives each progress label of a preparation, on the preparing thread.
    using ProgressHandler = std::function<void(const std::string &label)>;
    // Changes the settings in place. It may be run more than once for one update (when another
    // update came in between), each time on a fresh copy, so it must only change its argument.
    using SettingsChange = std::function<void(InsightSettings &settings)>;

    // The calendar that receives the plan's blocks.
    static constexpr std::string_view kCalendarName = "Ondrix";
    // Days of activity samples kept in the log.
    static constexpr int64_t kActivityKeepDays = 60;
    // How long a triage model is reused, in seconds.
    static constexpr double kTriageMaxAge = 43200;

    // An engine over the insights folder `root`: creates the folder (0700; a failure is
    // ignored) and the activity log inside it, removes the temporaries that saves killed
    // half-way left in both, and reads settings.json (the defaults when it is missing or
    // unusable). Writes nothing. (A second engine made over the same folder while the first
    // saves may thereby fail that save, which is then ignored like any failed write.) `calendar`
    // and `clock` stand for the user's current calendar and the time everywhere in the engine.
    // Never throws.
    InsightsEngine(std::filesystem::path root, std::shared_ptr<PersonalSignals> signals,
                   std::shared_ptr<const AnthropicClient> client, ModelSource model,
                   CalendarSource calendar = &Calendar::current, Clock clock = &Date::now);

    InsightsEngine(const InsightsEngine &) = delete;
    InsightsEngine &operator=(const InsightsEngine &) = delete;

    const std::filesystem::path &root() const { return m_folder.root; }
    ActivityLog &log() { return m_log; }
    // The engine's clock and calendar, for callers that speak of "now" and "today" with it.
    Date now() const { return m_clock(); }
    Calendar calendar() const { return m_calendar(); }

    // A copy of the preferences in force.
    InsightSettings settings() const;

    // Applies `change` to the settings, then writes them to settings.json. A failed write is
    // ignored: the change stays in memory. Values are not clamped here.
    void updateSettings(const SettingsChange &change);

    // Appends the sample to the activity log when activity learning is on; a failure of the
    // log loses the sample and is not reported.
    void record(const ActivitySample &sample);

    // Learned from the display history (none when the source fails) and the last 28 days of
    // samples.
    Rhythm rhythm(std::stop_token stop = {});

    // Learned from 200 library tracks (none when the source fails) and 28 days of samples.
    MusicTaste musicTaste(std::stop_token stop = {});

    // The cached model when it is younger than 12 hours (or dated in the future) and `refresh`
    // is false; otherwise built anew from 400 inbox and 200 sent mails and the user's
    // addresses, written to senders.json and cached. Throws the inbox read's error, leaving the
    // cache as it was; missing addresses or sent mail only make a poorer model.
    InboxTriage triageModel(bool refresh, std::stop_token stop = {});

    // The last `limit` inbox mails, judged (with snippets), muted senders at low priority with
    // score 0 and the reason "You muted this sender" first, sorted by score, highest first,
    // stably. Throws the triage model's or the inbox read's error.
    std::vector<InboxTriage::Verdict> priorities(int64_t limit, std::stop_token stop = {});

    // Promises and unanswered questions in 60 sent mails (40 with bodies) against 200 inbox
    // mails. Throws the source's error.
    OpenLoops openLoops(std::stop_token stop = {});

    // Learned from 30 sent mails with bodies; the empty style when they cannot be read.
    WritingStyle writingStyle(std::stop_token stop = {});

    // The plan of the local day of `day`, around its events (none when they cannot be read),
    // with `repliesNeeded` or else the number of needs-reply mails among the last 30 (0 when
    // Mail cannot be read), and `tasks` in order.
    DayPlan plan(Date day, std::optional<int64_t> repliesNeeded,
                 const std::vector<std::string> &tasks, std::stop_token stop = {});

    // Adds the block to the calendar "Ondrix" as a timed event without location; false when
    // the calendar already held it (same title in that span) and nothing was added. Throws the
    // source's error.
    bool addToCalendar(const DayPlan::Block &block, std::stop_token stop = {});

    // A reply to the verdict's mail in the user's `style`, written by the model in one request
    // (900 tokens, low effort, no tools). An empty `userName` is written as "the user". Throws
    // the model client's errors; an error event inside the stream is AnthropicError (stream)
    // "<type>: <message>". Nothing is stored.
    DraftReply draftReply(const InboxTriage::Verdict &verdict, const WritingStyle &style,
                          const std::string &userName, std::stop_token stop = {});

    // Saves the draft's body as a reply draft in Mail to its mail, found again among the 60
    // newest inbox mails, and marks the same draft of the stored briefing as saved (only that
    // field; nothing is created when there is no briefing). Throws Error "That email is no
    // longer in the inbox." when the mail is not found, and the source's errors unchanged.
    void saveDraftToMail(const DraftReply &draft, std::stop_token stop = {});

    // The text without <think>...</think> sections (an unclosed tag stays), trimmed of white
    // space and line breaks. Pure.
    static std::string clean(std::string_view text);

    // briefing.json as it is on disk now; nullopt when it is missing or cannot be read.
    std::optional<Briefing> latestBriefing() const;

    // Prepares the briefing for the local day of `day`, step by step (rhythm, calendar, inbox,
    // drafts, open loops, plan, calendar blocks, soundtrack); a failed step adds a note and
    // the briefing goes on. Stores briefing.json and sets lastDawnRun (write failures are
    // ignored) and returns the briefing. `onProgress` receives each step's label. Throws only
    // Cancelled, and then stores nothing.
    Briefing prepareBriefing(Date day, const std::string &userName,
                             const ProgressHandler &onProgress = {}, std::stop_token stop = {});

    // The morning time for the local day of `after` (the next calendar day's when a briefing
    // was prepared that day): the learned wake time less the lead minutes, kept between 04:00
    // and 10:00, as the wall time of that day (also on a day whose clocks change).
    Date nextDawn(Date after, std::stop_token stop = {});

    // Prepares and returns the day's briefing when the schedule is on, no preparation is
    // running, none ran on the local day of `now`, `now` is past nextDawn(now) and before noon;
    // nullopt otherwise.
    std::optional<Briefing> dawnTick(Date now, const std::string &userName,
                                     std::stop_token stop = {});

    // Everything the engine has learned, in plain text for the user.
    std::string whatIKnow(std::stop_token stop = {});

    // Clears the activity log (its error is thrown, and then nothing else happens), deletes
    // briefing.json, senders.json and the temporaries of killed saves (failures ignored) and
    // forgets the cached triage model. settings.json stays.
    void forgetEverything();

private:
    // Writes the settings in force now; failures ignored. Later writers write later values,
    // so the file ends with the value in memory.
    void writeSettings();
    std::vector<MailItem> inbox(int64_t limit, int64_t snippets, std::stop_token stop);

    const InsightsFolder m_folder;
    const std::shared_ptr<PersonalSignals> m_signals;
    const std::shared_ptr<const AnthropicClient> m_client;
    const ModelSource m_model;
    const CalendarSource m_calendar;
    const Clock m_clock;
    ActivityLog m_log;

    mutable Mutex m_mutex;
    InsightSettings m_settings ONDRIX_GUARDED_BY(m_mutex);
    uint64_t m_settingsVersion ONDRIX_GUARDED_BY(m_mutex) = 0;
    std::optional<std::pair<InboxTriage, Date>> m_cachedTriage ONDRIX_GUARDED_BY(m_mutex);
    bool m_running ONDRIX_GUARDED_BY(m_mutex) = false;

    // Held across each write and each read-change-write of settings.json, briefing.json and
    // senders.json, never while m_mutex is held (it may take m_mutex inside).
    Mutex m_fileMutex;
};

} // namespace ondrix
