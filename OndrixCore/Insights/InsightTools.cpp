/*
 * Builds the ten insight tools the model can call and turns the engine's answers into plain text
 * for it. Each factory returns an InsightTool whose body captures the shared engine; the body
 * reads its options from the JSON input, calls the engine with the stop token and formats the
 * result. The reading tools report on mail, rhythm, music and briefings, while the acting ones
 * save a draft, fill the calendar, start music or change settings. The bodies keep no state of
 * their own between calls. What they throw is caught in InsightTool::run and goes back to the
 * model as text.
 */
#include "OndrixCore/Insights/InsightTools.h"

#include "OndrixCore/Foundation/Text.h"
#include "OndrixCore/Insights/InsightTool.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace ondrix {

namespace {

using Engine = std::shared_ptr<InsightsEngine>;

constexpr int64_t kDefaultLimit = 25;
constexpr int64_t kMaxLimit = 60;
// The same ceiling the settings decoder applies, so a lead set through tune_insights reads back
// from disk unchanged.
constexpr double kMaxLeadMinutes = 180;
// Used only as the fallback step to tomorrow in plan_my_day, when the calendar gives no date.
constexpr double kDaySeconds = 86400;

// An option counts only with its expected JSON type; anything else is as if it were absent.
bool isTrue(const JSONValue &input, std::string_view key)
{
    // An empty optional compares unequal to true, so an absent key and an explicit false give the
    // same answer.
    return input.boolean(key) == true;
}

std::optional<double> numberOption(const JSONValue &input, std::string_view key)
{
    const auto number = input.number(key);
    // NaN has to go here: its comparisons are all false, so it would pass a clamp unchanged, and
    // converting it to an integer is undefined. Infinities stay, and the callers bound them.
    if (!number || std::isnan(*number))
        return std::nullopt;
    return number;
}

// Truncates toward zero a number already known to lie inside [low, high], both of which are
// inside the int64 range: converting a double outside that range is undefined.
int64_t truncatedWithin(double number, double low, double high)
{
    // Clamping comes before the cast, so the cast can't overflow. Within 0 and 180, 12.7 gives 12,
    // 500 gives 180 and -5 gives 0.
    return static_cast<int64_t>(std::clamp(number, low, high));
}

std::string joined(const std::vector<std::string> &parts, const std::string &glue)
{
    std::string text;
    // The glue goes in front of every part but the first, so one part comes back as it is and an
    // empty list gives an empty string.
    for (size_t index = 0; index < parts.size(); ++index)
        text += (index > 0 ? glue : std::string()) + parts[index];
    return text;
}

std::string onOff(bool on)
{
    return on ? "on" : "off";
}

// --- The reading tools --------------------------------------------------------------------------

// The number of mails to rank: 25 without a number, else the number truncated and capped at 60.
// Numbers below the int64 range count as 0 (every number inside it follows the rule exactly).
int64_t limitOf(const JSONValue &input)
{
    const auto number = numberOption(input, "limit");
    if (!number)
        return kDefaultLimit;
    // Tested on the double, before any conversion, so 1e300 or infinity gives 60 without a cast.
    if (*number >= static_cast<double>(kMaxLimit))
        return kMaxLimit;
    // The smallest int64 is a power of two, so it converts to double exactly and the comparison
    // below has no rounding error.
    const double lowest = static_cast<double>(std::numeric_limits<int64_t>::min());
    if (*number < lowest)
        return 0;
    // What arrives here is below 60 and castable: 59.9 gives 59, and -5 stays -5 and is handed to
    // the engine as it is.
    return truncatedWithin(*number, lowest, static_cast<double>(kMaxLimit));
}

// The result lines carry the mail id because save_reply_draft takes it as message_id; without it
// the model couldn't name the mail it means.
std::shared_ptr<AgentTool> inboxPriorities(Engine engine)
{
    return std::make_shared<InsightTool>(
        "inbox_priorities",
        "The user's inbox ranked by what matters to THEM, learned from who they actually reply to, "
        "flag and ignore in Mail. Each email has a bucket (Needs your reply / Important / FYI / "
        "Low priority) and the reasons. Use for \"what's important in my email?\", \"anything I "
        "need to reply to?\".",
        JSONValue::schema(
            {{"limit", JSONValue::prop("integer", "How many recent emails to rank (default 25)")}},
            {}),
        ToolRisk::readOnly, nullptr, [engine](const JSONValue &input, std::stop_token stop) {
            const auto verdicts = engine->priorities(limitOf(input), stop);
            // An explicit sentence instead of empty text. It is wrapped in std::string because a
            // lambda without a declared return type needs the same type from each return, and
            // joined() gives a string.
            if (verdicts.empty())
                return std::string("The inbox is empty.");
            std::vector<std::string> lines;
            for (const auto &verdict : verdicts) {
                const auto &mail = verdict.message;
                // One line per mail, in the engine's order: bucket, id, sender, subject, then the
                // reasons separated by semicolons.
                lines.push_back("[" + InboxTriage::title(verdict.bucket) + "] id=" + mail.id +
                                " from " + mail.senderName + " <" + mail.senderAddress +
                                ">: " + mail.subject + " \u2014 " + joined(verdict.reasons, "; "));
            }
            return joined(lines, "\n");
        });
}

// The user name is passed as a function and called only when a briefing is prepared, so each new
// briefing asks for it afresh.
std::shared_ptr<AgentTool> morningBriefing(Engine engine, InsightTools::UserName userName)
{
    return std::make_shared<InsightTool>(
        "morning_briefing",
        "The user's morning briefing: today's calendar, the emails that matter, replies already "
        "drafted in their own writing style, a day plan built around their measured focus hours, "
        "open loops (promises they made, people they're waiting on) and a morning soundtrack. "
        "Returns the latest one; pass refresh=true to prepare a new one now (takes a minute).",
        JSONValue::schema({{"refresh", JSONValue::prop("boolean", "Prepare a fresh briefing now")}},
                          {}),
        // Read-only for approval although a fresh briefing runs every step the settings
        // switch on (drafting, saving drafts to Mail, calendar blocks): the user turned those
        // on for the morning briefing, which this is.
        ToolRisk::readOnly, nullptr,
        [engine, userName](const JSONValue &input, std::stop_token stop) {
            const Calendar calendar = engine->calendar();
            if (!isTrue(input, "refresh")) {
                const auto latest = engine->latestBriefing();
                // A stored briefing is reused only if it was created on the current calendar day.
                // With one made at 23:50 yesterday, a call at 00:10 prepares a new one even
                // without refresh.
                if (latest && calendar.isSameDay(latest->createdAt, engine->now()))
                    return latest->markdown(calendar);
            }
            // Reached on refresh=true, with no briefing stored, or with one from another day. The
            // call waits for the new briefing and returns its text, so it can take far longer than
            // the path above.
            return engine->prepareBriefing(engine->now(), userName(), {}, stop).markdown(calendar);
        });
}

std::shared_ptr<AgentTool> openLoopsTool(Engine engine)
{
    return std::make_shared<InsightTool>(
        "open_loops",
        "Things the user might be forgetting: promises they made in sent email (\"I'll send it "
        "Friday\") and questions they asked that nobody has answered yet.",
        JSONValue::schema({}, {}), ToolRisk::readOnly, nullptr,
        [engine](const JSONValue &, std::stop_token stop) {
            const OpenLoops loops = engine->openLoops(stop);
            // Both lists must be empty for this answer; with just one of them filled, the text
            // below consists of that part alone.
            if (loops.commitments.empty() && loops.waitingOn.empty())
                return std::string("No open loops found in the last two weeks of sent mail.");
            const Calendar calendar = engine->calendar();
            std::string text;
            // The due date and the "maybe done" remark are independent, so a promise can show
            // either, both or neither. Promises come before the waiting entries.
            for (const auto &commitment : loops.commitments) {
                text += "Promise to " + commitment.to + " on " +
                        calendar.mediumDate(commitment.sent) + ": \"" + commitment.text + "\"";
                if (!commitment.due.empty())
                    text += " [due: " + commitment.due + "]";
                if (commitment.maybeDone)
                    text += " (you've emailed them since; maybe done)";
                text += "\n";
            }
            for (const auto &waiting : loops.waitingOn) {
                text += "Waiting " + std::to_string(waiting.days) + " days for " + waiting.to +
                        " to answer: " + waiting.subject + "\n";
            }
            return text;
        });
}

std::shared_ptr<AgentTool> myRhythm(Engine engine)
{
    return std::make_shared<InsightTool>(
        "my_rhythm",
        "The user's measured daily rhythm: usual start and wind-down times, best focus hours, "
        "message hours and most-used apps, learned from screen on/off history and activity.",
        JSONValue::schema({}, {}), ToolRisk::readOnly, nullptr,
        [engine](const JSONValue &, std::stop_token stop) {
            const Rhythm rhythm = engine->rhythm(stop);
            std::string text = rhythm.summary();
            // The apps are appended only when there are some, so the text doesn't end in a bare
            // "Most-used apps: .".
            if (!rhythm.topApps.empty())
                text += " Most-used apps: " + joined(rhythm.topApps, ", ") + ".";
            return text;
        });
}

std::shared_ptr<AgentTool> myMusic(Engine engine)
{
    return std::make_shared<InsightTool>(
        "my_music",
        "What the user listens to: favourite artists and tracks, and the soundtrack they play in "
        "each context (mornings, focus work, evenings), learned from Music/Spotify.",
        JSONValue::schema({}, {}), ToolRisk::readOnly, nullptr,
        [engine](const JSONValue &, std::stop_token stop) {
            return engine->musicTaste(stop).summary();
        });
}

std::shared_ptr<AgentTool> whatOndrixKnows(Engine engine)
{
    return std::make_shared<InsightTool>(
        "what_ondrix_knows",
        "Show the user everything Ondrix has learned about them (rhythm, people they engage with, "
        "music, activity data) and where it's stored. Everything is on this computer only.",
        JSONValue::schema({}, {}), ToolRisk::readOnly, nullptr,
        [engine](const JSONValue &, std::stop_token stop) { return engine->whatIKnow(stop); });
}

// --- The acting tools ---------------------------------------------------------------------------

std::shared_ptr<AgentTool> saveReplyDraft(Engine engine)
{
    // Works only with a draft from the latest briefing. An id from inbox_priorities is accepted as
    // well, but it fails unless that briefing drafted a reply to the same mail.
    return std::make_shared<InsightTool>(
        "save_reply_draft",
        "Save one of the briefing's drafted replies into Mail's Drafts folder (it is NOT sent). "
        "Use the message id from morning_briefing or inbox_priorities. Optionally pass edited body "
        "text.",
        JSONValue::schema({{"message_id", JSONValue::prop("string", "The email's id")},
                           {"body", JSONValue::prop("string", "Optional replacement body")}},
                          {"message_id"}),
        ToolRisk::sideEffect, nullptr, [engine](const JSONValue &input, std::stop_token stop) {
            const auto id = input.string("message_id");
            // The schema marks the id as required, but the body checks again, because a missing id
            // or one that isn't a string arrives here as an empty optional.
            if (!id)
                throw InsightToolError("message_id is required");
            const auto latest = engine->latestBriefing();
            // Holds a copy of the draft, so a replacement body changes what goes to Mail and not
            // the briefing's own entry.
            std::optional<DraftReply> draft;
            if (latest) {
                const auto found =
                    std::find_if(latest->drafts.begin(), latest->drafts.end(),
                                 [&](const DraftReply &d) { return d.messageID == *id; });
                if (found != latest->drafts.end())
                    draft = *found;
            }
            // Covers both ways to miss: no briefing at all, and a briefing without a draft for
            // this id.
            if (!draft) {
                throw InsightToolError("No drafted reply for that email. Ask for the morning "
                                       "briefing first, or write the reply and use Mail.");
            }
            // An empty body counts as not given, so the drafted text is kept instead of saving a
            // blank reply.
            if (const auto body = input.string("body"); body && !body->empty())
                draft->body = *body;
            engine->saveDraftToMail(*draft, stop);
            // Built after the save returns; if saving throws, the model gets the error and not
            // this confirmation. The address stands in when the draft has no name.
            return "Saved to Mail \u2192 Drafts as a reply to " +
                   (draft->toName.empty() ? draft->to : draft->toName) + ". It was not sent.";
        });
}

// What plan_my_day did in the calendar: the blocks it added and those that were already there
// (an earlier call put them in).
std::string calendarReport(int64_t added, int64_t there)
{
    const auto blocks = [](int64_t count) {
        return std::to_string(count) + " block" + (count == 1 ? "" : "s");
    };
    // Comes first so that 0 and 0, a plan without focus or email blocks, reads "Added 0 blocks"
    // and not "All 0 blocks were already".
    if (there == 0)
        return "Added " + blocks(added) + " to the Ondrix calendar.";
    if (added == 0)
        return there == 1 ? std::string("The block was already in the Ondrix calendar.")
                          : "All " + blocks(there) + " were already in the Ondrix calendar.";
    // Both counts are above zero here: 2 and 1 give "Added 2 blocks to the Ondrix calendar; 1 was
    // already there."
    return "Added " + blocks(added) + " to the Ondrix calendar; " + std::to_string(there) +
           (there == 1 ? " was" : " were") + " already there.";
}

// The one tool here whose risk rises from reading to a side effect with its input: a plan alone
// only reads, while adding its blocks writes to the calendar.
std::shared_ptr<AgentTool> planMyDay(Engine engine)
{
    return std::make_shared<InsightTool>(
        "plan_my_day",
        "Plan a day around the user's calendar and their measured rhythm (focus work in the hours "
        "they actually focus best, email in their usual message hours). Optionally add the "
        "focus/email blocks to a \"Ondrix\" calendar.",
        JSONValue::schema(
            {{"day", JSONValue::prop("string", "today or tomorrow (default today)")},
             {"tasks", JSONValue::object({{"type", "array"},
                                          {"items", JSONValue::object({{"type", "string"}})},
                                          {"description", "Tasks to fit into focus blocks"}})},
             {"add_to_calendar", JSONValue::prop("boolean", "Also create the blocks in Calendar")}},
            {}),
        ToolRisk::readOnly,
        [](const JSONValue &input) {
            // Must stay the same test the body uses before it writes. If the two differed, a call
            // rated as read-only could change the calendar.
            return isTrue(input, "add_to_calendar") ? ToolRisk::sideEffect : ToolRisk::readOnly;
        },
        [engine](const JSONValue &input, std::stop_token stop) {
            const auto dayText = input.string("day");
            // Case doesn't matter, so "Tomorrow" works; any other text, such as "Friday", plans
            // today.
            const bool tomorrow = dayText && lowercased(*dayText) == "tomorrow";
            // The same wall time on the next calendar day: a day with a clock change is
            // 23 or 25 hours long, so a fixed 24 hours can land on the same or the third day.
            const Date now = engine->now();
            const Date day =
                tomorrow ? engine->calendar().addingDays(now, 1).value_or(now + kDaySeconds) : now;
            std::vector<std::string> tasks;
            // Lenient item by item: ["Write report", 3] gives one task, and a value that isn't an
            // array gives none.
            if (const JSONValue *member = input.find("tasks")) {
                if (const auto *items = member->arrayPointer()) {
                    for (const auto &item : *items) {
                        if (const auto *task = item.stringPointer())
                            tasks.push_back(*task);
                    }
                }
            }
            const DayPlan plan = engine->plan(day, std::nullopt, tasks, stop);
            // The plan's text is complete before the calendar is touched; the report on the blocks
            // is appended to it.
            std::string text = plan.markdown(engine->calendar());
            if (isTrue(input, "add_to_calendar")) {
                int64_t added = 0;
                int64_t there = 0;
                for (const auto &block : plan.blocks) {
                    // Only focus and email blocks are written; the plan's other kinds appear in
                    // the text alone.
                    if (block.kind != DayPlan::Block::Kind::focus &&
                        block.kind != DayPlan::Block::Kind::email)
                        continue;
                    // The conditional picks a variable, not a value, so the increment lands in
                    // added when the engine returns true and in there otherwise.
                    ++(engine->addToCalendar(block, stop) ? added : there);
                }
                text += "\n\n" + calendarReport(added, there);
            }
            return text;
        });
}

std::shared_ptr<AgentTool> playMyMusic(Engine engine, InsightTools::Play play)
{
    JSONValue::Array moments;
    // The allowed names come from MusicTaste itself, so the schema offers the same moments the
    // code knows.
    for (const auto moment : MusicTaste::allMoments)
        moments.emplace_back(MusicTaste::toString(moment));
    return std::make_shared<InsightTool>(
        "play_my_music",
        "Play the user's own soundtrack for a moment (morning, focus, evening or anytime), based "
        "on what they actually listen to at those times.",
        JSONValue::schema(
            {{"moment", JSONValue::object({{"type", "string"}, {"enum", std::move(moments)}})}},
            {"moment"}),
        ToolRisk::sideEffect, nullptr,
        [engine, play](const JSONValue &input, std::stop_token stop) {
            const auto name = input.string("moment");
            // A missing or unknown name falls back to anytime instead of failing, although the
            // schema requires the field.
            const auto moment = (name ? MusicTaste::momentFromString(*name) : std::nullopt)
                                    .value_or(MusicTaste::Moment::anytime);
            const auto tracks = engine->musicTaste(stop).playlist(moment);
            // Stops before the player is called, so play() doesn't get an empty list.
            if (tracks.empty()) {
                throw InsightToolError(
                    "No listening history yet. Play something in Music or Spotify first.");
            }
            return play(tracks, stop);
        });
}

std::shared_ptr<AgentTool> tuneInsights(Engine engine)
{
    JSONValue::Object properties = {
        {"morning_briefing",
         JSONValue::prop("boolean", "Prepare a briefing before the user wakes")},
        {"minutes_before_wake", JSONValue::prop("integer", "How early (default 45)")},
        {"draft_replies", JSONValue::prop("boolean", "Draft replies to emails that need one")},
        {"save_drafts_to_mail",
         JSONValue::prop("boolean", "Also put those drafts in Mail \u2192 Drafts")},
        {"add_plan_to_calendar",
         JSONValue::prop("boolean", "Add the plan's blocks to Calendar each morning")},
        {"learn_activity", JSONValue::prop("boolean", "Record app/idle/music samples")},
        {"mute_sender", JSONValue::prop("string", "Email address to always treat as low priority")},
        {"unmute_sender", JSONValue::prop("string", "Email address to stop muting")},
        {"forget_everything", JSONValue::prop("boolean", "Delete everything Ondrix has learned")},
    };
    return std::make_shared<InsightTool>(
        "tune_insights",
        "Change what Ondrix does on its own: morning briefing on/off and how early, drafting "
        "replies, saving drafts into Mail, adding the plan to Calendar, activity learning, and "
        "muting senders (always low priority). Omit fields to leave them unchanged. "
        "forget_everything deletes all learned data.",
        JSONValue::schema(std::move(properties), {}), ToolRisk::sideEffect,
        [](const JSONValue &input) {
            // Deleting what was learned can't be undone, so such a call is rated higher than a
            // plain settings change.
            return isTrue(input, "forget_everything") ? ToolRisk::irreversible
                                                      : ToolRisk::sideEffect;
        },
        [engine](const JSONValue &input, std::stop_token stop) {
            // Handled first and on its own: the other options in the same call are ignored, so a
            // learn_activity=false sent along has no effect.
            if (isTrue(input, "forget_everything")) {
                engine->forgetEverything();
                return std::string("Deleted everything Ondrix had learned. It will start "
                                   "learning again from now (turn off learn_activity to stop).");
            }
            // Read once, outside the change, which may run more than once.
            const auto dawn = input.boolean("morning_briefing");
            // An empty lead leaves the setting alone. A given number is truncated and held within
            // 0 and 180, so 30.9 stores 30 and 1e300 stores 180, where the settings decoder would
            // take its default for both.
            std::optional<int64_t> lead;
            if (const auto minutes = numberOption(input, "minutes_before_wake"))
                lead = truncatedWithin(*minutes, 0, kMaxLeadMinutes);
            const auto draftReplies = input.boolean("draft_replies");
            const auto saveDrafts = input.boolean("save_drafts_to_mail");
            const auto addPlan = input.boolean("add_plan_to_calendar");
            const auto learn = input.boolean("learn_activity");
            const auto mute = input.string("mute_sender");
            const auto unmute = input.string("unmute_sender");
            // Touches nothing but the given settings and assigns fixed values, so running it again
            // gives the same result. Options that were absent or of the wrong type leave their
            // fields as they are.
            engine->updateSettings([&](InsightSettings &settings) {
                if (dawn)
                    settings.dawnEnabled = *dawn;
                if (lead)
                    settings.dawnLeadMinutes = *lead;
                if (draftReplies)
                    settings.draftReplies = *draftReplies;
                if (saveDrafts)
                    settings.saveDraftsToMail = *saveDrafts;
                if (addPlan)
                    settings.addPlanToCalendar = *addPlan;
                if (learn)
                    settings.learnActivity = *learn;
                auto &muted = settings.mutedSenders;
                if (mute) {
                    const std::string address = lowercased(*mute);
                    if (!address.empty() &&
                        std::find(muted.begin(), muted.end(), address) == muted.end())
                        muted.push_back(address);
                }
                // Runs after the mute step, so an address passed in both options is taken out
                // again. An address that isn't in the list changes nothing.
                if (unmute) {
                    const std::string address = lowercased(*unmute);
                    muted.erase(std::remove(muted.begin(), muted.end(), address), muted.end());
                }
            });

            // Read back from the engine after the update, so the summary shows the settings in
            // force and not just the requested ones.
            const InsightSettings settings = engine->settings();
            // Asked after the update so that a new lead can count, and asked even when the
            // briefing is off, though the time is then left out of the text.
            const Date next = engine->nextDawn(engine->now(), stop);
            std::string text = "Morning briefing: " +
                               (settings.dawnEnabled
                                    ? "on, next at " + engine->calendar().format(next, "EEE HH:mm")
                                    : std::string("off")) +
                               ". Draft replies: " + onOff(settings.draftReplies) +
                               ". Save drafts to Mail: " + onOff(settings.saveDraftsToMail) +
                               ". Plan into Calendar: " + onOff(settings.addPlanToCalendar) +
                               ". Activity learning: " + onOff(settings.learnActivity) + ".";
            if (!settings.mutedSenders.empty())
                text += " Muted: " + joined(settings.mutedSenders, ", ");
            return text;
        });
}

} // namespace

// Each factory takes its own copy of the shared pointer, so the engine lives at least as long as
// any of the tools. It must not be null: the bodies use it unchecked. The two callbacks are moved,
// which works because each goes to a single tool; a second tool needing one would have to get a
// copy.
std::vector<std::shared_ptr<AgentTool>> InsightTools::make(std::shared_ptr<InsightsEngine> engine,
                                                           UserName userName, Play play)
{
    return {inboxPriorities(engine), morningBriefing(engine, std::move(userName)),
            saveReplyDraft(engine),  planMyDay(engine),
            openLoopsTool(engine),   myRhythm(engine),
            myMusic(engine),         playMyMusic(engine, std::move(play)),
            whatOndrixKnows(engine), tuneInsights(engine)};
}

} // namespace ondrix
