/*
 * Gathers mail, calendar, music and activity through the signals and turns them into rhythm,
 * triage, plans, reply drafts and the morning briefing. The smaller readings work alone and are
 * also the steps of prepareBriefing, which dawnTick starts when the time has come. A failing
 * source is mostly replaced by empty data or noted in the briefing, while a stop passes through
 * and ends the call. One mutex guards the settings, the cached triage and the running flag, and a
 * second one guards the files. Where both are needed the file mutex is taken first, and neither is
 * held while a signal or the model is being read.
 */
#include "OndrixCore/Insights/InsightsEngine.h"

#include "OndrixCore/Foundation/Error.h"
#include "OndrixCore/Foundation/Regex.h"
#include "OndrixCore/Foundation/Text.h"
#include "OndrixCore/Insights/DayPlanner.h"

#include <algorithm>
#include <climits>

namespace ondrix {

namespace {

constexpr double kDaySeconds = 86400;
// Rhythm and music are learned from the last four weeks of samples, even though the log may hold
// older ones.
constexpr int64_t kLearningDays = 28;
constexpr int64_t kBriefingVerdicts = 40;
constexpr int64_t kPlanVerdicts = 30;
constexpr size_t kInnerCircleShown = 8;
constexpr size_t kPlanTasks = 2;
// The dawn limits are minutes after midnight: 240 is 04:00 and 600 is 10:00.
constexpr int64_t kEarliestDawnMinutes = 240;
constexpr int64_t kLatestDawnMinutes = 600;
// Compared with the hour alone, so a late briefing may still start at 11:59 but not at 12:00.
constexpr int kLastDawnHour = 11;

// Constants, not objects: nothing here is destroyed at exit under a thread still using it.
constexpr std::string_view kMutedReason = "You muted this sender";
constexpr std::string_view kUnknownError = "Unknown error.";

constexpr std::string_view kDraftInstructions =
    ". Output ONLY the reply body \u2014 no subject line, no quoted original, no commentary. Be "
    "concrete and helpful. If the email asks for something you can't know (a date, a number, a "
    "decision), leave a clear placeholder like [pick a time] instead of inventing it. Never "
    "agree to payments, contracts or commitments on the user's behalf.";

// What a failed read or step is replaced by applies to failures of the source, never to a
// stop: a stopped call must end, not carry on with empty data and store it.
template <typename T, typename Read> T orElse(T fallback, Read &&read)
{
    try {
        return read();
    } catch (const Cancelled &) {
        throw;
    } catch (...) {
        return fallback;
    }
}

// Runs `step`; nullopt when it succeeded, else the failure's description for the user.
template <typename Step> std::optional<std::string> failureOf(Step &&step)
{
    try {
        step();
        return std::nullopt;
    } catch (const Cancelled &) {
        throw;
    } catch (...) {
        // Has to be called inside the handler, as there is a current exception only there.
        return describeCurrentException(kUnknownError);
    }
}

// The source takes int budgets; a budget beyond int is capped rather than wrapped around.
int budget(int64_t value)
{
    return static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX));
}

// Makes the insights folder before the log makes its activity folder inside it, and clears
// what saves killed half-way left there: nothing of this engine is saving yet.
std::filesystem::path openedActivityFolder(const InsightsFolder &folder)
{
    folder.create();
    folder.removeLeftovers();
    return folder.activity();
}

// Of a plan's blocks, these two kinds are copied into the user's calendar; the others appear in
// the plan alone.
bool writesToCalendar(DayPlan::Block::Kind kind)
{
    return kind == DayPlan::Block::Kind::focus || kind == DayPlan::Block::Kind::email;
}

} // namespace

// The log's initializer uses m_folder, m_calendar and m_clock, and members are initialised in the
// order the class declares them, so those three have to be declared before m_log. The log is given
// the calendar as it is at construction, while the methods below ask for the current one each
// time.
InsightsEngine::InsightsEngine(std::filesystem::path root, std::shared_ptr<PersonalSignals> signals,
                               std::shared_ptr<const AnthropicClient> client, ModelSource model,
                               CalendarSource calendar, Clock clock)
    : m_folder(InsightsFolder::at(std::move(root))), m_signals(std::move(signals)),
      m_client(std::move(client)), m_model(std::move(model)), m_calendar(std::move(calendar)),
      m_clock(std::move(clock)),
      m_log(openedActivityFolder(m_folder), kActivityKeepDays, m_calendar(), m_clock),
      m_settings(m_folder.loadSettings())
{}

// Returns a copy, so a caller may use it without the lock. Two calls can give different values
// when an update comes in between; code that needs several settings to agree has to take one copy.
InsightSettings InsightsEngine::settings() const
{
    MutexLock lock(m_mutex);
    return m_settings;
}

void InsightsEngine::updateSettings(const SettingsChange &change)
{
    // The change runs outside the lock; it is applied only to the value it was given, so an
    // update that came in between makes it run again on the newer value rather than be lost.
    for (;;) {
        // Starts from a new copy in each round, so edits made on an outdated value are thrown
        // away. If version 4 was read and another update made it 5 meanwhile, the change runs
        // again on 5. It can therefore run more than once and should do nothing but edit its
        // argument. If it throws, nothing is stored.
        InsightSettings changed;
        uint64_t version = 0;
        {
            MutexLock lock(m_mutex);
            changed = m_settings;
            version = m_settingsVersion;
        }
        change(changed);
        MutexLock lock(m_mutex);
        if (version == m_settingsVersion) {
            m_settings = std::move(changed);
            ++m_settingsVersion;
            break;
        }
    }
    // The lock taken in the loop has ended with the loop's body. That matters because
    // writeSettings() reads the settings through the same mutex.
    writeSettings();
}

void InsightsEngine::writeSettings()
{
    MutexLock files(m_fileMutex);
    // The settings are read after the file lock is taken, not before. When two updates overlap,
    // the later writer then stores the newest value; a copy taken earlier could overwrite it with
    // an older one.
    m_folder.saveSettings(settings());
}

void InsightsEngine::record(const ActivitySample &sample)
{
    // Asked for each sample, so switching learning off takes effect with the next one.
    if (!settings().learnActivity)
        return;
    try {
        m_log.append(sample);
    } catch (...) {
        // A lost sample costs one minute of history; nothing waits on it.
    }
}

// Learned anew on each call from the screen history and the activity log. Without a readable
// screen history the samples alone are used, and with neither Rhythm::learn works from empty
// lists.
Rhythm InsightsEngine::rhythm(std::stop_token stop)
{
    const auto screen =
        orElse(std::vector<ScreenEvent>(), [&] { return m_signals->screenHistory(stop); });
    const auto samples = m_log.samples(kLearningDays, now());
    return Rhythm::learn(screen, samples, calendar());
}

// Works like rhythm(): an unreadable music library leaves the activity samples to learn from.
MusicTaste InsightsEngine::musicTaste(std::stop_token stop)
{
    const auto library =
        orElse(std::vector<TrackItem>(), [&] { return m_signals->topTracks(200, stop); });
    const auto samples = m_log.samples(kLearningDays, now());
    return MusicTaste::learn(library, samples, calendar());
}

// Has no fallback of its own. A failing source reaches the caller, which decides whether to note
// it, replace it or pass it on.
std::vector<MailItem> InsightsEngine::inbox(int64_t limit, int64_t snippets, std::stop_token stop)
{
    return m_signals->inbox(budget(limit), budget(snippets), stop);
}

// Returns the cached model while it is young enough, unless `refresh` asks for a new one. The
// reading is done without the lock, so two calls may build at the same time and the last to finish
// stays in the cache. The inbox is essential: if it cannot be read, the call fails and the cache
// remains as it was. Addresses and sent mail merely improve the model and may be empty.
InboxTriage InsightsEngine::triageModel(bool refresh, std::stop_token stop)
{
    if (!refresh) {
        const Date current = now();
        MutexLock lock(m_mutex);
        // A model dated after now (the clock went back) counts as fresh.
        if (m_cachedTriage && current - m_cachedTriage->second < kTriageMaxAge)
            return m_cachedTriage->first;
    }
    const auto addresses =
        orElse(std::vector<std::string>(), [&] { return m_signals->myAddresses(stop); });
    const auto history = inbox(400, 0, stop);
    const auto sent =
        orElse(std::vector<MailItem>(), [&] { return m_signals->sent(200, 0, stop); });
    InboxTriage model(history, sent, addresses);
    {
        MutexLock files(m_fileMutex);
        try {
            m_folder.sendersStore().save(model.senders());
        } catch (...) {
            // Nothing reads the profiles back; the model in memory is what counts.
        }
    }
    const Date built = now();
    MutexLock lock(m_mutex);
    m_cachedTriage.emplace(model, built);
    return model;
}

// Ranks the newest mails with the triage model, then applies the user's muting on top. The model
// does not know about muting, so a changed mute list works at once, even with a cached model.
std::vector<InboxTriage::Verdict> InsightsEngine::priorities(int64_t limit, std::stop_token stop)
{
    const InboxTriage model = triageModel(false, stop);
    const auto mails = inbox(limit, limit, stop);
    std::vector<std::string> muted;
    // Entries are lowercased for the comparison, which takes the sender's address as it stands.
    for (const auto &entry : settings().mutedSenders)
        muted.push_back(lowercased(entry));

    auto verdicts = model.rank(mails, now());
    if (!muted.empty()) {
        for (auto &verdict : verdicts) {
            if (std::find(muted.begin(), muted.end(), verdict.message.senderAddress) == muted.end())
                continue;
            verdict.bucket = InboxTriage::Bucket::lowPriority;
            verdict.score = 0;
            // Put in front of the other reasons, so that it is the first one shown.
            verdict.reasons.insert(verdict.reasons.begin(), std::string(kMutedReason));
        }
    }
    // Needed because muting has just changed scores: 5, 3 and 1 with the second muted become 5, 0
    // and 1, and are returned as 5, 1, 0. Being stable, the sort keeps the model's order among
    // equal scores.
    std::stable_sort(verdicts.begin(), verdicts.end(),
                     [](const auto &a, const auto &b) { return a.score > b.score; });
    return verdicts;
}

// Fails when either read fails, since an empty result would claim that nothing is open.
// prepareBriefing turns that failure into a note.
OpenLoops InsightsEngine::openLoops(std::stop_token stop)
{
    const auto sent = m_signals->sent(60, 40, stop);
    const auto mails = inbox(200, 0, stop);
    return OpenLoops::find(sent, mails, now());
}

// Without readable sent mail the style is made from an empty list, so drafting can go on.
WritingStyle InsightsEngine::writingStyle(std::stop_token stop)
{
    return WritingStyle(
        orElse(std::vector<MailItem>(), [&] { return m_signals->sent(30, 30, stop); }));
}

DayPlan InsightsEngine::plan(Date day, std::optional<int64_t> repliesNeeded,
                             const std::vector<std::string> &tasks, std::stop_token stop)
{
    // Taken once and used for both the start of the day and the planning, so the two agree on the
    // time zone.
    const Calendar userCalendar = calendar();
    const Date start = userCalendar.startOfDay(day);
    auto events = orElse(std::vector<CalendarItem>(),
                         [&] { return m_signals->events(start, start + kDaySeconds, stop); });
    // A given number is used as it is, and since the optional is tested and not its value, 0 also
    // avoids reading mail. Without one, the mails that need a reply are counted among the top 30,
    // and an unreadable inbox counts as 0.
    const int64_t replies = repliesNeeded ? *repliesNeeded : orElse(int64_t(0), [&] {
        const auto verdicts = priorities(kPlanVerdicts, stop);
        return static_cast<int64_t>(
            std::count_if(verdicts.begin(), verdicts.end(), [](const auto &v) {
                return v.bucket == InboxTriage::Bucket::needsReply;
            }));
    });
    Rhythm learned = rhythm(stop);
    return DayPlanner::plan(
        DayPlanner::Inputs(day, std::move(events), std::move(learned), replies, tasks),
        userCalendar);
}

// Does not look at the kind of block; choosing what belongs in the calendar is left to the caller.
// The source adds the event only if it is new, and its answer is returned.
bool InsightsEngine::addToCalendar(const DayPlan::Block &block, std::stop_token stop)
{
    const CalendarItem item{block.title, block.start, block.end,
                            false,       "",          std::string(kCalendarName)};
    return m_signals->addEventIfNew(item, std::string(kCalendarName), stop);
}

// --- Reply drafting -----------------------------------------------------------------------------

DraftReply InsightsEngine::draftReply(const InboxTriage::Verdict &verdict,
                                      const WritingStyle &style, const std::string &userName,
                                      std::stop_token stop)
{
    const MailItem &mail = verdict.message;
    MessagesRequest request;
    request.model = m_model();
    request.maxTokens = 900;
    // The instructions begin with a full stop because they continue this sentence: for Sam it
    // reads "You draft email replies for Sam. Output ONLY the reply body". The style description
    // follows on a new line.
    request.system = "You draft email replies for " + (userName.empty() ? "the user" : userName) +
                     std::string(kDraftInstructions) + "\n" + style.promptDescription();
    // The model sees the mail's snippet, not its full text.
    request.messages = {
        MessageParam{Role::user,
                     {ContentBlock::text("From: " + mail.senderName + " <" + mail.senderAddress +
                                         ">\nSubject: " + mail.subject + "\n\n" + mail.snippet)}}};
    request.tools = {};
    request.effort = Effort::low;
    request.useFallbacks = true;
    request.stream = true;

    // Nothing is shown while the reply arrives, so no delta handler; complete() already turns
    // an error event of the stream into the client's stream error "<type>: <message>".
    const AssembledMessage reply = m_client->complete(request, stop);
    // Text blocks are joined in the order they arrive, and blocks of other kinds are skipped.
    std::string text;
    for (const ContentBlock &block : reply.content) {
        if (const auto piece = block.textValue())
            text += *piece;
    }
    // Starts as not saved; the callers set the mark once Mail has taken the draft.
    return DraftReply{mail.id,      mail.senderAddress, mail.senderName,
                      mail.subject, clean(text),        verdict.reasons,
                      false};
}

// Removes reasoning a model may write into its answer, then trims the blank lines this leaves. The
// pattern spans line breaks and stops at the nearest closing tag, so
// "<think>a</think>Hi<think>b</think>" becomes "Hi" instead of losing everything. An opening tag
// without a closing one stays in the text.
std::string InsightsEngine::clean(std::string_view text)
{
    // Never destroyed, like the other tables the background loops read.
    static const Regex *const reasoning = new Regex("<think>[\\s\\S]*?</think>");
    return trimmingWhitespaceAndNewlines(reasoning->replaceAll(text, ""));
}

void InsightsEngine::saveDraftToMail(const DraftReply &draft, std::stop_token stop)
{
    // Saving needs the mail itself and the draft holds only its id, so the mail is looked up among
    // the 60 newest. The save comes before the mark: if Mail refuses, the failure reaches the
    // caller and the briefing stays unmarked.
    const auto mails = inbox(60, 0, stop);
    const auto mail = std::find_if(mails.begin(), mails.end(),
                                   [&](const MailItem &m) { return m.id == draft.messageID; });
    if (mail == mails.end())
        throw Error("That email is no longer in the inbox.");
    m_signals->saveDraft(*mail, draft.body, stop);

    // The mark is a convenience for the briefing's reader: the draft is in Mail whatever
    // happens to the file.
    MutexLock files(m_fileMutex);
    try {
        const auto store = m_folder.briefingStore();
        // Loads the current briefing instead of relying on the caller's draft, whose text may have
        // been edited. The lock covers loading and saving, so a briefing stored by another thread
        // in between cannot be overwritten. If the current one has no draft for this mail, the
        // file is left alone.
        auto briefing = store.load();
        if (!briefing)
            return;
        const auto stored =
            std::find_if(briefing->drafts.begin(), briefing->drafts.end(),
                         [&](const DraftReply &d) { return d.messageID == draft.messageID; });
        if (stored == briefing->drafts.end())
            return;
        stored->savedToMail = true;
        store.save(*briefing);
    } catch (...) {
    }
}

// --- The briefing -------------------------------------------------------------------------------
std::optional<Briefing> InsightsEngine::latestBriefing() const
{
    // A briefing that cannot be read is treated like none at all.
    try {
        return m_folder.briefingStore().load();
    } catch (...) {
        return std::nullopt;
    }
}

Briefing InsightsEngine::prepareBriefing(Date day, const std::string &userName,
                                         const ProgressHandler &onProgress, std::stop_token stop)
{
    {
        // dawnTick checks this flag under the same mutex and starts nothing while it is set.
        MutexLock lock(m_mutex);
        m_running = true;
    }
    // Cleared on every way out, a stop included: a flag left set would keep the dawn schedule
    // from ever preparing again.
    struct ClearRunning
    {
        InsightsEngine &engine;
        ~ClearRunning()
        {
            MutexLock lock(engine.m_mutex);
            engine.m_running = false;
        }
    } clearRunning{*this};

    const auto progress = [&](const std::string &label) {
        if (onProgress)
            onProgress(label);
    };
    std::vector<std::string> notes;
    // Adds a line only when there was a failure. The prefix says which part of the briefing is
    // affected, as in "Mail: Mail is not running."
    const auto note = [&](const std::string &prefix, const std::optional<std::string> &failure) {
        if (failure)
            notes.push_back(prefix + *failure);
    };
    const Calendar userCalendar = calendar();

    progress("Learning your rhythm");
    Rhythm learned = rhythm(stop);

    progress("Reading your calendar");
    const Date dayStart = userCalendar.startOfDay(day);
    // Stays empty when the read fails, and the day is then planned as if it were free, with the
    // note saying why.
    std::vector<CalendarItem> events;
    note("Calendar: ",
         failureOf([&] { events = m_signals->events(dayStart, dayStart + kDaySeconds, stop); }));

    progress("Sorting your inbox");
    std::vector<InboxTriage::Verdict> verdicts;
    note("Mail: ", failureOf([&] { verdicts = priorities(kBriefingVerdicts, stop); }));

    std::vector<DraftReply> drafts;
    // One copy decides whether to draft and how many. Whether to save to Mail is asked again for
    // each draft below, so switching that off during the run still has an effect.
    const InsightSettings draftSettings = settings();
    if (draftSettings.draftReplies && draftSettings.maxDrafts >= 1) {
        const WritingStyle style = writingStyle(stop);
        // These point into `verdicts`, which must not change until the drafting is done. The
        // verdicts come sorted by score, so the first ones that need a reply are the most
        // important ones.
        std::vector<const InboxTriage::Verdict *> candidates;
        for (const auto &verdict : verdicts) {
            if (verdict.bucket == InboxTriage::Bucket::needsReply &&
                static_cast<int64_t>(candidates.size()) < draftSettings.maxDrafts)
                candidates.push_back(&verdict);
        }
        for (const auto *candidate : candidates) {
            progress("Drafting a reply to " + candidate->message.senderName);
            std::optional<DraftReply> draft;
            const auto failure =
                failureOf([&] { draft = draftReply(*candidate, style, userName, stop); });
            if (failure) {
                note("Drafting: ", failure);
                // The first failure ends the drafting, so a model that cannot be reached gives one
                // note and not one per mail. Drafts already made are kept.
                break;
            }
            // A draft that Mail refuses is still part of the briefing, just without the mark, and
            // the next one is tried.
            if (settings().saveDraftsToMail) {
                const auto saveFailure =
                    failureOf([&] { m_signals->saveDraft(candidate->message, draft->body, stop); });
                if (saveFailure)
                    note("Couldn't save a draft to Mail: ", saveFailure);
                else
                    draft->savedToMail = true;
            }
            drafts.push_back(std::move(*draft));
        }
    }

    progress("Checking open loops");
    OpenLoops loops;
    const auto loopsFailure = failureOf([&] { loops = openLoops(stop); });
    // Without any mail the inbox note already says that Mail cannot be read.
    if (!verdicts.empty())
        note("Sent mail: ", loopsFailure);

    std::vector<std::string> tasks;
    for (const auto &commitment : loops.commitments) {
        if (tasks.size() == kPlanTasks)
            break;
        // Promises that may be done are passed over without using up one of the two places: with A
        // maybe done and B, C and D open, the tasks are B and C.
        if (!commitment.maybeDone)
            tasks.push_back("follow through: " + commitment.text);
    }
    // Counted from the verdicts at hand, so the inbox is not read a second time. If it could not
    // be read, the count is 0.
    const auto repliesNeeded = std::count_if(verdicts.begin(), verdicts.end(), [](const auto &v) {
        return v.bucket == InboxTriage::Bucket::needsReply;
    });
    // Events and rhythm are copied into the planner here, because the briefing below still needs
    // them.
    DayPlan dayPlan = DayPlanner::plan(
        DayPlanner::Inputs(day, events, learned, static_cast<int64_t>(repliesNeeded), tasks),
        userCalendar);

    if (settings().addPlanToCalendar) {
        for (const auto &block : dayPlan.blocks) {
            if (!writesToCalendar(block.kind))
                continue;
            const auto failure = failureOf([&] { addToCalendar(block, stop); });
            if (failure) {
                note("Couldn't add the plan to Calendar: ", failure);
                // Stops after one refusal, as with the drafts. Blocks added before it remain in
                // the calendar.
                break;
            }
        }
    }

    progress("Picking your morning music");
    auto soundtrack = musicTaste(stop).playlist(MusicTaste::Moment::morning);

    // One time serves as both the briefing's creation time and the last run in the settings.
    const Date finished = now();
    Briefing briefing{finished,
                      dayStart,
                      std::move(learned),
                      std::move(events),
                      std::move(verdicts),
                      std::move(drafts),
                      std::move(dayPlan),
                      std::move(loops),
                      std::move(soundtrack),
                      std::move(notes)};
    {
        MutexLock files(m_fileMutex);
        try {
            m_folder.briefingStore().save(briefing);
        } catch (...) {
            // The briefing is still handed to the caller.
        }
    }
    // Also done for a briefing the user asked for, so the dawn schedule prepares no second one
    // that day. A stopped run does not get here and may be tried again.
    updateSettings([finished](InsightSettings &s) { s.lastDawnRun = finished; });
    return briefing;
}

Date InsightsEngine::nextDawn(Date after, std::stop_token stop)
{
    const int64_t wake = rhythm(stop).wake;
    const InsightSettings current = settings();
    const Calendar userCalendar = calendar();
    // Today's time is returned even when it has passed, and dawnTick relies on that to see that a
    // briefing is due. The day moves on only once a briefing has been made on it.
    Date day = after;
    if (current.lastDawnRun && userCalendar.isSameDay(*current.lastDawnRun, after))
        day = userCalendar.addingDays(after, 1).value_or(after + kDaySeconds);
    // In double: a lead set in memory is not clamped and must not overflow the subtraction.
    const double offset = std::clamp(
        static_cast<double>(wake) - static_cast<double>(current.dawnLeadMinutes),
        static_cast<double>(kEarliestDawnMinutes), static_cast<double>(kLatestDawnMinutes));
    // A wall time of that day, not a span after its midnight: on the night the clocks change,
    // midnight plus six and three quarter hours reads 05:45 or 07:45.
    const auto minutes = static_cast<int32_t>(offset);
    const Calendar::Components local = userCalendar.components(day);
    // A wake time of 450 minutes less a lead of 45 gives 405, which is split into 6 and 45 for
    // 06:45. Should the calendar give no such time, midnight plus the same span is used.
    return userCalendar.date(local.year, local.month, local.day, minutes / 60, minutes % 60)
        .value_or(userCalendar.startOfDay(day) + offset * 60);
}

std::optional<Briefing> InsightsEngine::dawnTick(Date now, const std::string &userName,
                                                 std::stop_token stop)
{
    const Calendar userCalendar = calendar();
    {
        // These checks come first because they cost little, while nextDawn reads the screen
        // history. The lock has to end before that call, which takes it again through settings().
        MutexLock lock(m_mutex);
        if (!m_settings.dawnEnabled || m_running)
            return std::nullopt;
        if (m_settings.lastDawnRun && userCalendar.isSameDay(*m_settings.lastDawnRun, now))
            return std::nullopt;
    }
    if (now < nextDawn(now, stop))
        return std::nullopt;
    // From noon on the morning is skipped for this day. The last run stays as it was, so the next
    // day is tried as usual.
    if (userCalendar.hour(now) > kLastDawnHour)
        return std::nullopt;
    return prepareBriefing(now, userName, {}, stop);
}

// --- What the engine knows ----------------------------------------------------------------------

std::string InsightsEngine::whatIKnow(std::stop_token stop)
{
    std::string text = "Everything below was learned on this computer and never leaves it.\n\n";
    text += "Rhythm: " + rhythm(stop).summary() + "\n\n";

    std::optional<InboxTriage> model;
    // Only whether this failed is used; the text below replaces the failure's own wording.
    const auto failure = failureOf([&] { model.emplace(triageModel(false, stop)); });
    if (!failure) {
        std::string people;
        const auto circle = model->innerCircle();
        for (size_t index = 0; index < std::min(kInnerCircleShown, circle.size()); ++index) {
            const auto &profile = circle[index];
            if (index > 0)
                people += ", ";
            // Gives for example "Ana (replied 3/5)", with the address in place of an empty name.
            people += (profile.name.empty() ? profile.address : profile.name) + " (replied " +
                      std::to_string(profile.replied) + "/" + std::to_string(profile.received) +
                      ")";
        }
        text += "People you engage with most: " +
                (people.empty() ? std::string("not enough mail history yet") : people) + "\n\n";
    } else {
        text += "Mail: not readable (Mail is read through AppleScript, which is not available on "
                "Linux).\n\n";
    }

    text += "Music: " + musicTaste(stop).summary() + "\n\n";
    // Counts the whole period the log keeps, not just the weeks used for learning. The "60 days"
    // below is fixed text and has to be changed together with kActivityKeepDays.
    const auto samples = m_log.samples(kActivityKeepDays, now());
    text += "Activity: " + std::to_string(samples.size()) + " one-minute samples stored in " +
            m_log.directory().string() + " (kept 60 days).";

    const auto muted = settings().mutedSenders;
    if (!muted.empty()) {
        text += "\nMuted senders: ";
        for (size_t index = 0; index < muted.size(); ++index)
            text += (index > 0 ? ", " : "") + muted[index];
    }
    return text;
}

// Deletes what was learned and leaves the settings alone, muted senders included. The two files
// are removed in separate attempts, so a failure with one does not keep the other.
void InsightsEngine::forgetEverything()
{
    m_log.clear();
    {
        MutexLock files(m_fileMutex);
        try {
            m_folder.briefingStore().remove();
        } catch (...) {
        }
        try {
            m_folder.sendersStore().remove();
        } catch (...) {
        }
        // Copies of the briefing and the profiles that killed saves left: every save of the
        // folder holds the same lock, so none of these belongs to a save under way.
        m_folder.removeLeftovers();
    }
    MutexLock lock(m_mutex);
    // Without this, the deleted knowledge would live on in memory and rank mail until the cached
    // model grew too old.
    m_cachedTriage.reset();
}

} // namespace ondrix
