/*
 * Scores mail by how the user has treated its sender and by phrases in its text, then sorts it
 * into buckets with readable reasons. The constructors either count sender profiles from past mail
 * or take over finished ones. After that judge() reads the profiles without changing them, and
 * rank() judges a list and orders the verdicts. The profiles also yield the people the user deals
 * with most. The JSON coders and hashes at the end carry profiles and verdicts elsewhere, with the
 * bucket titles as the stored form of a bucket.
 */
#include "OndrixCore/Insights/InboxTriage.h"

#include "OndrixCore/Foundation/Text.h"
#include "OndrixCore/Insights/InsightHashing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace ondrix {

// Entries are searched for as plain substrings of the sender address, so they must be lower case.
// In this and the lists below, the array size must equal the number of entries: a larger size
// would add empty strings, and an empty string is found in every text.
const std::array<std::string_view, 23> InboxTriage::automatedHints = {
    "noreply",  "no-reply",   "donotreply", "do-not-reply", "notifications@", "notification@",
    "mailer",   "newsletter", "news@",      "marketing",    "promo",          "offers@",
    "deals@",   "digest",     "updates@",   "info@",        "hello@",         "team@",
    "support@", "billing@",   "receipts@",  "bounce",       "postmaster"};

// Searched for in the lower-cased subject and snippet, without regard to word boundaries. Several
// hits still lower the score only once.
const std::array<std::string_view, 12> InboxTriage::promotionalHints = {
    "unsubscribe",   "% off",           "sale",       "deal",
    "limited time",  "newsletter",      "webinar",    "discount",
    "free shipping", "view in browser", "promo code", "last chance"};

const std::array<std::string_view, 7> InboxTriage::securityHints = {
    "verification code", "security alert", "sign-in", "sign in attempt", "password reset", "2fa",
    "one-time"};

// The order shows in the output: the first entry of the list that occurs is the one quoted, not
// the one that comes first in the mail. "Deadline today" is reported as "today".
const std::array<std::string_view, 17> InboxTriage::urgencyHints = {
    "urgent",     "asap",     "today",    "tonight",         "deadline",   "by eod",
    "end of day", "tomorrow", "overdue",  "action required", "reminder",   "final notice",
    "interview",  "offer",    "contract", "invoice due",     "payment due"};

// These don't change the score; they decide whether a high-scoring mail can count as needing a
// reply.
const std::array<std::string_view, 12> InboxTriage::askHints = {
    "?",        "could you",         "can you",      "would you", "please",  "let me know",
    "thoughts", "what do you think", "are you free", "available", "confirm", "rsvp"};

namespace {

// Used in both directions and as the JSON form, so titles must differ from each other, and
// rewording one makes JSON written with the old title fail to decode.
constexpr std::array<std::pair<InboxTriage::Bucket, const char *>, 4> kTitles = {{
    {InboxTriage::Bucket::needsReply, "Needs your reply"},
    {InboxTriage::Bucket::important, "Important"},
    {InboxTriage::Bucket::fyi, "FYI"},
    {InboxTriage::Bucket::lowPriority, "Low priority"},
}};

// Returns a pointer into the given array, or null, so the caller can quote the entry that matched.
// The array must outlive the pointer.
template <size_t N>
const std::string_view *firstContained(std::string_view text,
                                       const std::array<std::string_view, N> &entries)
{
    for (const auto &entry : entries) {
        if (text.find(entry) != std::string_view::npos)
            return &entry;
    }
    return nullptr;
}

template <size_t N>
bool containsAny(std::string_view text, const std::array<std::string_view, N> &entries)
{
    return firstContained(text, entries) != nullptr;
}

bool looksAutomated(std::string_view address)
{
    return containsAny(address, InboxTriage::automatedHints);
}

// The first space-separated word of the display name; the whole name when it has none.
std::string firstName(const std::string &senderName)
{
    // Leading spaces are skipped, so "  Ana Maria" gives "Ana". A name that is empty or only
    // spaces comes back unchanged.
    const auto start = senderName.find_first_not_of(' ');
    if (start == std::string::npos)
        return senderName;
    const auto end = senderName.find(' ', start);
    return senderName.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The ratio as a whole percentage, halves rounded away from zero (5 of 8 is "63"). Printed from
// the double, so that counters from a damaged profile file cannot overflow an integer.
std::string percentText(double ratio)
{
    // The largest double has 309 digits before the point, so any value fits.
    char buffer[400];
    // Rounded before printing because printf commonly rounds an exact half to the even neighbour:
    // 62.5 would print as "62".
    std::snprintf(buffer, sizeof buffer, "%.0f", std::round(ratio * 100));
    return buffer;
}

std::set<std::string> lowercasedSet(const std::vector<std::string> &addresses)
{
    std::set<std::string> set;
    for (const auto &address : addresses)
        set.insert(lowercased(address));
    return set;
}

InboxTriage::SenderProfile &profileFor(InboxTriage::Profiles &profiles, const std::string &address,
                                       const std::string &name)
{
    // Address and name are filled in only for a new entry, so the first name seen for an address
    // stays, whatever name later mail carries.
    auto [it, inserted] = profiles.try_emplace(address);
    if (inserted) {
        it->second.address = address;
        it->second.name = name;
    }
    return it->second;
}

} // namespace

// Someone known only from sent mail has received 0; the test avoids dividing by zero and gives a
// rate of 0.
double InboxTriage::SenderProfile::replyRate() const
{
    return received == 0 ? 0 : static_cast<double>(replied) / static_cast<double>(received);
}

double InboxTriage::SenderProfile::readRate() const
{
    return received == 0 ? 0 : static_cast<double>(read) / static_cast<double>(received);
}

// Gives "" for a value outside the table.
std::string InboxTriage::title(Bucket bucket)
{
    for (const auto &[value, title] : kTitles) {
        if (value == bucket)
            return title;
    }
    return {};
}

// The match is exact, including case: "fyi" finds nothing.
std::optional<InboxTriage::Bucket> InboxTriage::bucketFromTitle(std::string_view title)
{
    for (const auto &[value, text] : kTitles) {
        if (title == text)
            return value;
    }
    return std::nullopt;
}

// History is counted before sent mail, and the order matters: the first entry fixes the name, so
// the other way round everyone the user has written to would be named by address instead of
// display name.
InboxTriage::InboxTriage(const std::vector<MailItem> &history, const std::vector<MailItem> &sent,
                         const std::vector<std::string> &myAddresses)
    : m_myAddresses(lowercasedSet(myAddresses))
{
    for (const auto &mail : history) {
        // The user's own mail says nothing about how the user treats a sender. The address
        // test is exact: records hold their addresses lower-cased.
        if (mail.isFromMe || m_myAddresses.contains(mail.senderAddress))
            continue;
        auto &profile = profileFor(m_senders, mail.senderAddress, mail.senderName);
        profile.received += 1;
        if (mail.wasRepliedTo)
            profile.replied += 1;
        if (mail.isRead)
            profile.read += 1;
        if (mail.isFlagged)
            profile.flagged += 1;
    }
    // Recipients are counted as recorded, own addresses included: someone known only from sent
    // mail is named by the address.
    for (const auto &mail : sent) {
        for (const auto &recipient : mail.to)
            profileFor(m_senders, recipient, recipient).sentTo += 1;
    }
}

// Takes profiles that are already counted, so no mail history is needed; only the user's own
// addresses are lower-cased again.
InboxTriage::InboxTriage(Profiles profiles, const std::vector<std::string> &myAddresses)
    : m_senders(std::move(profiles)), m_myAddresses(lowercasedSet(myAddresses))
{}

InboxTriage::Verdict InboxTriage::judge(const MailItem &mail, Date now) const
{
    // Every change is added to the running double in this fixed order and clamped only at the
    // end: sums such as 0.3 + 0.15 + 0.1 (0.5499999999999999) must fall on the same side of
    // a threshold every time.
    double score = 0.3;
    // Reasons collect in the order of the checks below, not by weight.
    std::vector<std::string> reasons;

    const std::string name = firstName(mail.senderName);
    // The space keeps the last word of the subject apart from the first of the snippet. A phrase
    // may still match across the join, such as "limited" and "time".
    const std::string text = lowercased(mail.subject + " " + mail.snippet);
    const auto profileIt = m_senders.find(mail.senderAddress);
    const SenderProfile *profile = profileIt == m_senders.end() ? nullptr : &profileIt->second;
    const bool automated = looksAutomated(mail.senderAddress);

    if (profile) {
        // Divides without a zero check, so each use must come after a test that received is at
        // least 2 or 4, as the order of the && conditions below ensures.
        const auto ratio = [&](int64_t part) {
            return static_cast<double>(part) / static_cast<double>(profile->received);
        };
        // With 5 replies to 8 mails the rate is 0.625, which adds 0.35 and reads "63%". A single
        // mail that was answered is too little for a rate and takes the smaller bonus in the else
        // branch, so the two are not added together.
        if (profile->received >= 2 && ratio(profile->replied) >= 0.5) {
            score += 0.35;
            reasons.push_back("You reply to " + name + " " + percentText(ratio(profile->replied)) +
                              "% of the time");
        } else if (profile->replied >= 1) {
            score += 0.15;
            reasons.push_back("You've replied to " + name + " before");
        }
        if (profile->sentTo >= 2) {
            score += 0.15;
            reasons.push_back("You email " + name + " regularly");
        }
        if (profile->flagged >= 1) {
            score += 0.1;
            reasons.push_back("You've flagged " + name + "'s mail before");
        }
        // Needs four mails and no reply at all, so this penalty can't meet either reply bonus. One
        // read of four is 0.25 and counts; two of five is 0.4 and doesn't.
        if (profile->received >= 4 && profile->replied == 0 && ratio(profile->read) < 0.3) {
            score += -0.3;
            reasons.push_back("You usually leave " + name + "'s mail unopened");
        }
    } else if (!automated) {
        // Informs only and leaves the score alone. An unknown automated sender gets the reason
        // below instead.
        reasons.push_back("New sender");
    }

    // Applies to known senders too, on top of what their profile gave.
    if (automated) {
        score += -0.25;
        reasons.push_back("Automated sender");
    }
    if (containsAny(text, promotionalHints)) {
        score += -0.2;
        reasons.push_back("Looks promotional");
    }
    if (containsAny(text, securityHints)) {
        score += 0.2;
        reasons.push_back("Security or sign-in notice");
    }
    // One match adds 0.15, and further urgent words add nothing.
    if (const auto *urgency = firstContained(text, urgencyHints)) {
        score += 0.15;
        reasons.push_back("Mentions \"" + std::string(*urgency) + "\"");
    }
    if (!m_myAddresses.empty()) {
        const auto own = std::find_if(mail.to.begin(), mail.to.end(), [&](const std::string &to) {
            return m_myAddresses.contains(to);
        });
        // Direct means one or two recipients with the user among them; a third recipient removes
        // the bonus. Automated mail is left out because it is commonly addressed to one person as
        // well.
        if (own != mail.to.end() && mail.to.size() <= 2 && !automated) {
            score += 0.1;
            reasons.push_back("Sent directly to you");
        }
    }
    if (mail.isFlagged) {
        score += 0.2;
        reasons.push_back("Flagged");
    }
    // Dates subtract to seconds. Exactly 72 hours is not yet old, and a date in the future gives
    // negative hours and no penalty. The deduction is not listed among the reasons.
    const double hours = (now - mail.date) / 3600;
    if (hours > 72)
        score += -0.1;

    // Written so that NaN also ends at 0.
    if (!(score >= 0))
        score = 0;
    else if (score > 1)
        score = 1;

    const bool asks = containsAny(text, askHints);
    Bucket bucket;
    // Tested first so that an answered mail can end only as FYI or low priority, however high it
    // scores. Further down, an automated mail with a question and 0.6 or more skips the reply
    // bucket and lands in important. A new sender asking the user directly has 0.3 + 0.1 and stays
    // in FYI, since a question alone doesn't lift the score.
    if (mail.wasRepliedTo) {
        reasons.insert(reasons.begin(), "Already replied");
        bucket = score >= 0.5 ? Bucket::fyi : Bucket::lowPriority;
    } else if (asks && score >= 0.6 && !automated) {
        bucket = Bucket::needsReply;
    } else if (score >= 0.55) {
        bucket = Bucket::important;
    } else if (score >= 0.3) {
        bucket = Bucket::fyi;
    } else {
        bucket = Bucket::lowPriority;
    }
    return Verdict{mail, score, bucket, std::move(reasons)};
}

std::vector<InboxTriage::Verdict> InboxTriage::rank(const std::vector<MailItem> &mails,
                                                    Date now) const
{
    std::vector<Verdict> verdicts;
    verdicts.reserve(mails.size());
    for (const auto &mail : mails)
        verdicts.push_back(judge(mail, now));
    // Highest score first, then the newer mail, then input order, which the stable sort preserves.
    // Comparing the doubles exactly works because judge() adds in a fixed order and turns NaN into
    // 0; a NaN score would break the ordering that sorting requires.
    std::stable_sort(verdicts.begin(), verdicts.end(), [](const Verdict &a, const Verdict &b) {
        if (a.score != b.score)
            return a.score > b.score;
        return a.message.date > b.message.date;
    });
    return verdicts;
}

std::vector<InboxTriage::SenderProfile> InboxTriage::innerCircle() const
{
    std::vector<SenderProfile> circle;
    for (const auto &[address, profile] : m_senders) {
        // Replies and sent mails count alike, so one of each is enough.
        if (profile.replied + profile.sentTo >= 2 && !looksAutomated(profile.address))
            circle.push_back(profile);
    }
    // Most contact first; equal sums keep the order in which m_senders lists them.
    std::stable_sort(circle.begin(), circle.end(),
                     [](const SenderProfile &a, const SenderProfile &b) {
                         return a.replied + a.sentTo > b.replied + b.sentTo;
                     });
    return circle;
}

JSONValue JSONCoder<InboxTriage::SenderProfile>::encode(const InboxTriage::SenderProfile &profile,
                                                        DateCoding dates)
{
    JSONValue::Object object;
    encodeMember(object, "address", profile.address, dates);
    encodeMember(object, "name", profile.name, dates);
    encodeMember(object, "received", profile.received, dates);
    encodeMember(object, "replied", profile.replied, dates);
    encodeMember(object, "read", profile.read, dates);
    encodeMember(object, "flagged", profile.flagged, dates);
    encodeMember(object, "sentTo", profile.sentTo, dates);
    return object;
}

InboxTriage::SenderProfile JSONCoder<InboxTriage::SenderProfile>::decode(const JSONValue &json,
                                                                         DateCoding)
{
    const auto &object = requireObject(json);
    // The values follow the member order of SenderProfile. The five counters share a type, so a
    // swapped pair would go unnoticed by the compiler.
    return InboxTriage::SenderProfile{
        requireString(object, "address"), requireString(object, "name"),
        requireInt(object, "received"),   requireInt(object, "replied"),
        requireInt(object, "read"),       requireInt(object, "flagged"),
        requireInt(object, "sentTo")};
}

JSONValue JSONCoder<InboxTriage::Bucket>::encode(InboxTriage::Bucket bucket, DateCoding)
{
    return InboxTriage::title(bucket);
}

InboxTriage::Bucket JSONCoder<InboxTriage::Bucket>::decode(const JSONValue &json, DateCoding dates)
{
    // An unknown title is an error and is not mapped to a default bucket, so a damaged verdict
    // can't pass as low priority.
    const auto bucket = InboxTriage::bucketFromTitle(fromJSON<std::string>(json, dates));
    if (!bucket)
        throw DecodingValueError(DecodingValueError::Reason::invalidValue,
                                 "Not a bucket title: " + json.jsonString());
    return *bucket;
}

JSONValue JSONCoder<InboxTriage::Verdict>::encode(const InboxTriage::Verdict &verdict,
                                                  DateCoding dates)
{
    JSONValue::Object object;
    encodeMember(object, "message", verdict.message, dates);
    encodeMember(object, "score", verdict.score, dates);
    encodeMember(object, "bucket", verdict.bucket, dates);
    encodeMember(object, "reasons", verdict.reasons, dates);
    return object;
}

InboxTriage::Verdict JSONCoder<InboxTriage::Verdict>::decode(const JSONValue &json,
                                                             DateCoding dates)
{
    const auto &object = requireObject(json);
    // Score, bucket and reasons are taken as stored. Nothing is judged again, so a decoded verdict
    // keeps the result of the time it was made, including the effect of the mail's age.
    return InboxTriage::Verdict{decodeMember<MailItem>(object, "message", dates),
                                requireNumber(object, "score"),
                                decodeMember<InboxTriage::Bucket>(object, "bucket", dates),
                                decodeMember<std::vector<std::string>>(object, "reasons", dates)};
}

} // namespace ondrix

size_t std::hash<ondrix::InboxTriage::SenderProfile>::operator()(
    const ondrix::InboxTriage::SenderProfile &profile) const
{
    // The counters are part of the hash, so a profile must not be counted further while it is a
    // key in a hashed container.
    return ondrix::insights_detail::Hasher()
        .add(profile.address)
        .add(profile.name)
        .add(profile.received)
        .add(profile.replied)
        .add(profile.read)
        .add(profile.flagged)
        .add(profile.sentTo)
        .value();
}

size_t std::hash<ondrix::InboxTriage::Verdict>::operator()(
    const ondrix::InboxTriage::Verdict &verdict) const
{
    // The bucket enters through its title, so rewording a title also changes the hashes of its
    // verdicts.
    return ondrix::insights_detail::Hasher()
        .add(verdict.message)
        .add(verdict.score)
        .add(ondrix::InboxTriage::title(verdict.bucket))
        .add(verdict.reasons)
        .value();
}
