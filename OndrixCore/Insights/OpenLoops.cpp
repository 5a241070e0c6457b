/*
 * Finds promises the user made in sent mail and questions to others that still have no answer. The
 * search sorts a copy of the sent mail newest first and walks it twice: once to gather commitments
 * with the promise and deadline patterns, once to pick the newest asking mail per recipient and
 * test it against the inbox and later sent mail. Both passes strip quoted text from the snippet
 * and take a later mail to the same person as a sign that the matter moved on. The remaining
 * functions write, read and hash the results.
 */
#include "OndrixCore/Insights/OpenLoops.h"

#include "OndrixCore/Foundation/Text.h"
#include "OndrixCore/Insights/InsightHashing.h"
#include "OndrixCore/Insights/WritingStyle.h"

#include <algorithm>
#include <set>

namespace ondrix {

namespace {

// In seconds, like the difference of two dates it is compared with.
constexpr double kCommitmentWindow = 14 * 86400.0;
// Both waiting bounds are exclusive: a question exactly two days old is not yet reported, and one
// exactly 21 days old no longer is.
constexpr double kWaitingFrom = 2 * 86400.0;
constexpr double kWaitingUntil = 21 * 86400.0;

bool contains(const std::vector<std::string> &list, const std::string &value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

// Whether a mail of `sorted` later than `date` went to `recipient`.
bool mailedLater(const std::vector<MailItem> &sorted, Date date, const std::string &recipient)
{
    // The strict comparison keeps a mail from counting as its own follow-up. The recipient may
    // stand anywhere in the later mail's list, not only first.
    return std::any_of(sorted.begin(), sorted.end(), [&](const MailItem &mail) {
        return mail.date > date && contains(mail.to, recipient);
    });
}

} // namespace

// The patterns are never destroyed, so that a thread still reading mail while the program exits
// finds them in place.
const Regex &OpenLoops::promise()
{
    // ICU syntax; the apostrophe may be the ASCII one or U+2019.
    static const Regex *const pattern = new Regex(
        R"(\b(i['’]ll|i will|i['’]m going to|i am going to|let me|will (send|share|get back|follow up|look into|check|update))\b[^.!?\n]{3,140})",
        Regex::caseInsensitive);
    return *pattern;
}

// Built on the first call, and only once even when several threads arrive together.
const Regex &OpenLoops::deadline()
{
    static const Regex *const pattern = new Regex(
        R"(\b(today|tonight|tomorrow|eod|end of (the )?(day|week)|this week|next week|monday|tuesday|wednesday|thursday|friday|saturday|sunday|by \d{1,2}(:\d{2})?\s?(am|pm)?|in \d+ (hours?|days?))\b)",
        Regex::caseInsensitive);
    return *pattern;
}

OpenLoops OpenLoops::find(const std::vector<MailItem> &sent, const std::vector<MailItem> &inbox,
                          Date now)
{
    // Newest first matters twice: it orders the commitments, and it makes the first asking mail
    // met per person in the second pass the newest one.
    auto sorted = sent;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const MailItem &a, const MailItem &b) { return a.date > b.date; });

    std::vector<Commitment> open;
    // Kept apart so that the open promises come before those perhaps done, with each group still
    // newest first.
    std::vector<Commitment> maybeDone;
    for (const auto &mail : sorted) {
        if (now - mail.date >= kCommitmentWindow)
            continue;
        // A promise quoted from earlier in the thread is not the user's.
        const auto body = WritingStyle::stripQuoted(mail.snippet);
        const auto matches = promise().findAll(body);
        for (size_t i = 0; i < matches.size() && i < 2; ++i) {
            Commitment commitment;
            commitment.text = trimmingWhitespaceAndNewlines(matches[i][0]);
            const auto deadlines = deadline().findAll(commitment.text);
            commitment.due = deadlines.empty() ? std::string() : deadlines.front()[0];
            commitment.to = mail.to.empty() ? std::string() : mail.to.front();
            commitment.sent = mail.date;
            // Any later mail to the first recipient sets this, whatever its subject, so it is a
            // hint; the promise is still listed.
            commitment.maybeDone = mailedLater(sorted, mail.date, commitment.to);
            (commitment.maybeDone ? maybeDone : open).push_back(std::move(commitment));
        }
    }

    OpenLoops loops;
    loops.commitments = std::move(open);
    loops.commitments.insert(loops.commitments.end(), maybeDone.begin(), maybeDone.end());

    // Only the newest asking mail to each person in the window counts: once it was answered or
    // followed up, older questions to the same person are settled too.
    std::set<std::string> handled;
    for (const auto &mail : sorted) {
        // The test for an empty list also guards the front() call below.
        const double age = now - mail.date;
        if (!(age > kWaitingFrom && age < kWaitingUntil) || mail.to.empty())
            continue;
        const auto &recipient = mail.to.front();
        if (handled.contains(recipient))
            continue;
        const bool asks = WritingStyle::stripQuoted(mail.snippet).find('?') != std::string::npos ||
                          mail.subject.find('?') != std::string::npos;
        if (!asks)
            continue;
        const bool answered = std::any_of(inbox.begin(), inbox.end(), [&](const MailItem &reply) {
            // Addresses are compared exactly, which relies on MailItem's constructor having
            // lower-cased both sides. Any later mail from this person counts as an answer,
            // whatever its subject.
            return reply.senderAddress == recipient && reply.date > mail.date;
        });
        // Looks through all sent mail, so a follow-up from yesterday counts although it is too new
        // for the window itself.
        const bool followedUp = mailedLater(sorted, mail.date, recipient);
        handled.insert(recipient);
        // The cast drops the fraction, so 2.9 days are reported as 2; within the window the result
        // runs from 2 to 20.
        if (!answered && !followedUp)
            loops.waitingOn.push_back(
                Waiting{mail.subject, recipient, mail.date, static_cast<int64_t>(age / 86400)});
    }
    return loops;
}

// The keys are the stored format: decode() requires every one of them, so renaming one makes data
// written earlier unreadable.
JSONValue JSONCoder<OpenLoops::Commitment>::encode(const OpenLoops::Commitment &commitment,
                                                   DateCoding dates)
{
    JSONValue::Object object;
    encodeMember(object, "text", commitment.text, dates);
    encodeMember(object, "to", commitment.to, dates);
    encodeMember(object, "sent", commitment.sent, dates);
    encodeMember(object, "due", commitment.due, dates);
    encodeMember(object, "maybeDone", commitment.maybeDone, dates);
    return object;
}

OpenLoops::Commitment JSONCoder<OpenLoops::Commitment>::decode(const JSONValue &json,
                                                               DateCoding dates)
{
    const auto &object = requireObject(json);
    // The values are matched to the members by position, so their order here has to follow the
    // struct's. Braces evaluate from left to right, so with several bad members the error is about
    // the first one listed.
    return OpenLoops::Commitment{requireString(object, "text"), requireString(object, "to"),
                                 requireDate(object, "sent", dates), requireString(object, "due"),
                                 requireBool(object, "maybeDone")};
}

JSONValue JSONCoder<OpenLoops::Waiting>::encode(const OpenLoops::Waiting &waiting, DateCoding dates)
{
    JSONValue::Object object;
    encodeMember(object, "subject", waiting.subject, dates);
    encodeMember(object, "to", waiting.to, dates);
    encodeMember(object, "sent", waiting.sent, dates);
    encodeMember(object, "days", waiting.days, dates);
    return object;
}

OpenLoops::Waiting JSONCoder<OpenLoops::Waiting>::decode(const JSONValue &json, DateCoding dates)
{
    const auto &object = requireObject(json);
    return OpenLoops::Waiting{requireString(object, "subject"), requireString(object, "to"),
                              requireDate(object, "sent", dates), requireInt(object, "days")};
}

JSONValue JSONCoder<OpenLoops>::encode(const OpenLoops &loops, DateCoding dates)
{
    JSONValue::Object object;
    encodeMember(object, "commitments", loops.commitments, dates);
    encodeMember(object, "waitingOn", loops.waitingOn, dates);
    return object;
}

OpenLoops JSONCoder<OpenLoops>::decode(const JSONValue &json, DateCoding dates)
{
    const auto &object = requireObject(json);
    return OpenLoops{decodeMember<std::vector<OpenLoops::Commitment>>(object, "commitments", dates),
                     decodeMember<std::vector<OpenLoops::Waiting>>(object, "waitingOn", dates)};
}

} // namespace ondrix

// Takes in the same five fields that the JSON form carries.
size_t std::hash<ondrix::OpenLoops::Commitment>::operator()(
    const ondrix::OpenLoops::Commitment &commitment) const
{
    return ondrix::insights_detail::Hasher()
        .add(commitment.text)
        .add(commitment.to)
        .add(commitment.sent)
        .add(commitment.due)
        .add(commitment.maybeDone)
        .value();
}

size_t
std::hash<ondrix::OpenLoops::Waiting>::operator()(const ondrix::OpenLoops::Waiting &waiting) const
{
    return ondrix::insights_detail::Hasher()
        .add(waiting.subject)
        .add(waiting.to)
        .add(waiting.sent)
        .add(waiting.days)
        .value();
}

size_t std::hash<ondrix::OpenLoops>::operator()(const ondrix::OpenLoops &loops) const
{
    return ondrix::insights_detail::Hasher().add(loops.commitments).add(loops.waitingOn).value();
}
