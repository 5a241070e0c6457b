#pragma once
// Scores inbox mail from the user's own history with each sender and fixed phrase lists: a
// score between 0 and 1, short reasons written for the user, and one of four buckets. Also
// names the inner circle, the senders the user really corresponds with.
//
// A triage is built once from mail and never changes (new mail means a new triage); every
// operation is pure and synchronous, so a triage and its verdicts may be read from any thread.

#include "OndrixCore/Foundation/Date.h"
#include "OndrixCore/Foundation/JSONCoding.h"
#include "OndrixCore/Insights/MailItem.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace ondrix {

class InboxTriage
{
public:
    // What the user's mail says about one address.
    struct SenderProfile
    {
        std::string address; // equal to its key in senders()
        // Display name of the first inbox mail from the address; the address itself for a
        // profile first made from sent mail.
        std::string name;
        int64_t received = 0; // inbox mails from the address
        int64_t replied = 0;  // of those, replied to
        int64_t read = 0;     // of those, read
        int64_t flagged = 0;  // of those, flagged
        int64_t sentTo = 0;   // how often it stands among the recipients of the user's sent mail

        // replied / received and read / received; 0 when nothing was received.
        double replyRate() const;
        double readRate() const;

        friend bool operator==(const SenderProfile &, const SenderProfile &) = default;
    };

    enum class Bucket { needsReply, important, fyi, lowPriority };

    // Every bucket, in the order shown to the user.
    static constexpr std::array<Bucket, 4> allBuckets = {Bucket::needsReply, Bucket::important,
                                                         Bucket::fyi, Bucket::lowPriority};
    // The raw value, also the title shown to the user: "Needs your reply", "Important", "FYI",
    // "Low priority".
    static std::string title(Bucket bucket);
    // The bucket with exactly this title (case-sensitive); nullopt for any other text.
    static std::optional<Bucket> bucketFromTitle(std::string_view title);

    // One judged mail. Identified by the mail's id.
    struct Verdict
    {
        MailItem message; // a copy of the judged mail
        double score = 0; // clamped to 0...1
        Bucket bucket = Bucket::fyi;
        std::vector<std::string> reasons; // in the order they were found

        const std::string &id() const { return message.id; }

        friend bool operator==(const Verdict &, const Verdict &) = default;
    };

    using Profiles = std::map<std::string, SenderProfile>;

    // The fixed phrase lists, lower case, always tried in this order. Every test is a plain,
    // case-sensitive substring test ("sale" matches inside "wholesale").
    static const std::array<std::string_view, 23> automatedHints;   // in the sender address
    static const std::array<std::string_view, 12> promotionalHints; // in the mail text
    static const std::array<std::string_view, 7> securityHints;
    static const std::array<std::string_view, 17> urgencyHints;
    static const std::array<std::string_view, 12> askHints;

    // Builds the sender profiles from the inbox `history` and the user's `sent` mail, both in
    // their given order; `myAddresses` are lower-cased. Never fails.
    InboxTriage(const std::vector<MailItem> &history, const std::vector<MailItem> &sent,
                const std::vector<std::string> &myAddresses);
    // Keeps a ready profile map unchanged; `myAddresses` are lower-cased. Never fails.
    InboxTriage(Profiles profiles, const std::vector<std::string> &myAddresses);

    const Profiles &senders() const { return m_senders; }
    const std::set<std::string> &myAddresses() const { return m_myAddresses; }

    // The verdict on one mail at `now`. The same mail, triage and instant always give the same
    // verdict.
    Verdict judge(const MailItem &mail, Date now) const;

    // One verdict per mail, highest score first, the later mail first at equal scores; mails
    // equal in both keep their input order. No limit.
    std::vector<Verdict> rank(const std::vector<MailItem> &mails, Date now) const;

    // Profiles with replied + sentTo >= 2 whose address looks like no automated sender, largest
    // sum first (equal sums in address order). Computed on each call.
    std::vector<SenderProfile> innerCircle() const;

private:
    Profiles m_senders;
    std::set<std::string> m_myAddresses;
};

// {"address", "name", "received", "replied", "read", "flagged", "sentTo"}, all required.
template <> struct JSONCoder<InboxTriage::SenderProfile>
{
    static JSONValue encode(const InboxTriage::SenderProfile &profile, DateCoding dates);
    static InboxTriage::SenderProfile decode(const JSONValue &json, DateCoding dates);
};

// The title as a JSON string; any other text, in any other letter case, does not decode.
template <> struct JSONCoder<InboxTriage::Bucket>
{
    static JSONValue encode(InboxTriage::Bucket bucket, DateCoding);
    static InboxTriage::Bucket decode(const JSONValue &json, DateCoding dates);
};

// {"message", "score", "bucket", "reasons"}, all required.
template <> struct JSONCoder<InboxTriage::Verdict>
{
    static JSONValue encode(const InboxTriage::Verdict &verdict, DateCoding dates);
    static InboxTriage::Verdict decode(const JSONValue &json, DateCoding dates);
};

} // namespace ondrix

template <> struct std::hash<ondrix::InboxTriage::SenderProfile>
{
    size_t operator()(const ondrix::InboxTriage::SenderProfile &profile) const;
};

// The mail, the score, the bucket's title, then the number of reasons and each reason.
template <> struct std::hash<ondrix::InboxTriage::Verdict>
{
    size_t operator()(const ondrix::InboxTriage::Verdict &verdict) const;
};
