/*
 * Renders a briefing as a one-sentence headline and as Markdown, and converts it to and from JSON
 * and to a hash. The Markdown is put together from section helpers, each of which ends its text
 * with a blank line so that the next heading can follow directly. markdown() decides which
 * sections appear and in what order; the helpers only format what they are given. Encoding,
 * decoding and hashing list the same ten fields, so a new field has to be added to each of them.
 */
#include "OndrixCore/Insights/Briefing.h"

#include "OndrixCore/Insights/InsightHashing.h"

#include <algorithm>

namespace ondrix {

namespace {

using Bucket = InboxTriage::Bucket;

// The number of verdicts looked at, not of lines printed: a low-priority verdict among the first
// eight uses up a place without giving a line.
constexpr size_t kInboxLines = 8;
constexpr size_t kLoopLines = 5;
constexpr size_t kTracks = 5;

// "1 event", "3 events": the count, the word and an "s" unless the count is one.
std::string counted(size_t count, const std::string &word)
{
    return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

// Joins at most `count` parts and puts the glue only between them. A count beyond the end is cut
// to the size, and no parts give an empty string. With count 2, the reasons A, B and C become "A;
// B".
std::string joined(const std::vector<std::string> &parts, size_t count, const std::string &glue)
{
    std::string text;
    for (size_t index = 0; index < std::min(count, parts.size()); ++index) {
        if (index > 0)
            text += glue;
        text += parts[index];
    }
    return text;
}

std::string inboxSection(const std::vector<InboxTriage::Verdict> &priorities)
{
    std::string text = "## What matters in your inbox\n";
    for (size_t index = 0; index < std::min(kInboxLines, priorities.size()); ++index) {
        const auto &verdict = priorities[index];
        // The index has already moved on, so nothing from behind the eighth verdict fills the gap.
        // Eight low-priority verdicts followed by two important ones list no mail at all.
        if (verdict.bucket == Bucket::lowPriority)
            continue;
        const auto &mail = verdict.message;
        // The address stands in for a missing sender name. With no reasons the line still ends in
        // its colon and a space, as in "(FYI): ".
        text += "- **" + (mail.senderName.empty() ? mail.senderAddress : mail.senderName) +
                "**: " + mail.subject + " (" + InboxTriage::title(verdict.bucket) +
                "): " + joined(verdict.reasons, 2, "; ") + "\n";
    }
    // Counts over the whole ranking, not just the first eight, so the closing line gives the full
    // number: nine low-priority verdicts are reported as 9 even if the last stands eleventh.
    const auto lowPriority = static_cast<size_t>(
        std::count_if(priorities.begin(), priorities.end(),
                      [](const auto &verdict) { return verdict.bucket == Bucket::lowPriority; }));
    if (lowPriority > 0)
        text += "- \u2026and " + counted(lowPriority, "low-priority message") + " you can skip\n";
    return text + "\n";
}

// Writes every draft in full, without a limit, since the user is meant to copy or send the text
// from here. Each draft ends in a blank line of its own, so nothing is added on return.
std::string repliesSection(const std::vector<DraftReply> &drafts)
{
    std::string text = "## Replies ready for you\n";
    for (const auto &draft : drafts) {
        text += "**To " + (draft.toName.empty() ? draft.to : draft.toName) +
                ": Re: " + draft.subject + "**";
        if (draft.savedToMail)
            text += " (saved in Mail \u2192 Drafts)";
        text += "\n\n" + draft.body + "\n\n";
    }
    return text;
}

// The limit holds for each of the two lists separately, so the section has up to ten lines. The
// caller leaves the section out when both lists are empty; here the heading is written regardless.
std::string loopsSection(const OpenLoops &loops)
{
    std::string text = "## Open loops\n";
    for (size_t index = 0; index < std::min(kLoopLines, loops.commitments.size()); ++index) {
        const auto &commitment = loops.commitments[index];
        text += "- You told " + commitment.to + ": \"" + commitment.text + "\"";
        // The due date is free text such as "Friday" and is shown as it stands; an empty one would
        // leave a bare pair of brackets.
        if (!commitment.due.empty())
            text += " (" + commitment.due + ")";
        if (commitment.maybeDone)
            text += " \u2014 maybe done";
        text += "\n";
    }
    for (size_t index = 0; index < std::min(kLoopLines, loops.waitingOn.size()); ++index) {
        const auto &waiting = loops.waitingOn[index];
        text += "- Waiting " + std::to_string(waiting.days) + " days on " + waiting.to + ": " +
                waiting.subject + "\n";
    }
    return text + "\n";
}

std::string soundtrackSection(const std::vector<TrackItem> &soundtrack)
{
    std::string text = "## Your morning soundtrack\n";
    for (size_t index = 0; index < std::min(kTracks, soundtrack.size()); ++index) {
        // The line break goes between tracks, not after each one, because the return adds the two
        // that end the section.
        if (index > 0)
            text += "\n";
        text += "- " + soundtrack[index].name + " \u2014 " + soundtrack[index].artist;
    }
    return text + "\n\n";
}

} // namespace

std::string Briefing::headline() const
{
    const auto meetings = static_cast<size_t>(std::count_if(
        events.begin(), events.end(), [](const auto &event) { return !event.isAllDay; }));
    // Only mail that needs a reply counts as urgent; an `important` verdict does not.
    const auto urgent = static_cast<size_t>(
        std::count_if(priorities.begin(), priorities.end(),
                      [](const auto &verdict) { return verdict.bucket == Bucket::needsReply; }));

    // The first two phrases are present in every headline, with wording of their own for zero; the
    // one about drafts is left out when there are none.
    std::vector<std::string> phrases;
    phrases.push_back(meetings == 0 ? "no meetings" : counted(meetings, "event"));
    // Noun and verb must agree: one gives "1 email needs you", two give "2 emails need you".
    phrases.push_back(urgent == 0
                          ? "nothing urgent in your inbox"
                          : counted(urgent, "email") + (urgent == 1 ? " needs" : " need") + " you");
    if (!drafts.empty()) {
        // counted() only appends an "s" and would write "replys", so the plural is spelled out.
        phrases.push_back(std::to_string(drafts.size()) +
                          (drafts.size() == 1 ? " reply" : " replies") + " drafted");
    }
    return "Today: " + joined(phrases, phrases.size(), ", ") + ".";
}

// The headline, the plan and the rhythm are written even when there is nothing to report; the
// other sections vanish with their heading when empty. The order of the statements is the order on
// the page.
std::string Briefing::markdown(const Calendar &calendar) const
{
    std::string text = "# Your morning\n\n" + headline() + "\n\n";
    if (!priorities.empty())
        text += inboxSection(priorities);
    if (!drafts.empty())
        text += repliesSection(drafts);
    text += "## Your plan\n" + plan.markdown(calendar) + "\n\n";
    if (!loops.commitments.empty() || !loops.waitingOn.empty())
        text += loopsSection(loops);
    if (!soundtrack.empty())
        text += soundtrackSection(soundtrack);
    text += "_" + rhythm.summary() + "_\n";
    if (!notes.empty()) {
        text += "\n";
        for (size_t index = 0; index < notes.size(); ++index) {
            if (index > 0)
                text += "\n";
            // U+FE0E asks for the plain text form of the warning sign instead of the coloured
            // emoji.
            text += "> \u26A0\uFE0E " + notes[index];
        }
        text += "\n";
    }
    return text;
}

JSONValue JSONCoder<Briefing>::encode(const Briefing &briefing, DateCoding dates)
{
    JSONValue::Object object;
    encodeMember(object, "createdAt", briefing.createdAt, dates);
    encodeMember(object, "day", briefing.day, dates);
    encodeMember(object, "rhythm", briefing.rhythm, dates);
    encodeMember(object, "events", briefing.events, dates);
    encodeMember(object, "priorities", briefing.priorities, dates);
    encodeMember(object, "drafts", briefing.drafts, dates);
    encodeMember(object, "plan", briefing.plan, dates);
    encodeMember(object, "loops", briefing.loops, dates);
    encodeMember(object, "soundtrack", briefing.soundtrack, dates);
    encodeMember(object, "notes", briefing.notes, dates);
    return object;
}

Briefing JSONCoder<Briefing>::decode(const JSONValue &json, DateCoding dates)
{
    const auto &object = requireObject(json);
    // The values are matched to the fields by position, so their order must be that of the
    // declaration. Swapping `createdAt` and `day`, which are both dates, would still compile. The
    // keys must be the ones encode writes.
    return Briefing{requireDate(object, "createdAt", dates),
                    requireDate(object, "day", dates),
                    decodeMember<Rhythm>(object, "rhythm", dates),
                    decodeMember<std::vector<CalendarItem>>(object, "events", dates),
                    decodeMember<std::vector<InboxTriage::Verdict>>(object, "priorities", dates),
                    decodeMember<std::vector<DraftReply>>(object, "drafts", dates),
                    decodeMember<DayPlan>(object, "plan", dates),
                    decodeMember<OpenLoops>(object, "loops", dates),
                    decodeMember<std::vector<TrackItem>>(object, "soundtrack", dates),
                    decodeMember<std::vector<std::string>>(object, "notes", dates)};
}

} // namespace ondrix

// Covers the same ten fields that the defaulted == compares, so no field that can differ between
// equal briefings enters the hash.
size_t std::hash<ondrix::Briefing>::operator()(const ondrix::Briefing &briefing) const
{
    return ondrix::insights_detail::Hasher()
        .add(briefing.createdAt)
        .add(briefing.day)
        .add(briefing.rhythm)
        .add(briefing.events)
        .add(briefing.priorities)
        .add(briefing.drafts)
        .add(briefing.plan)
        .add(briefing.loops)
        .add(briefing.soundtrack)
        .add(briefing.notes)
        .value();
}
