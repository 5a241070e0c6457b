#pragma once
// The things the user might be forgetting, found in the user's recent mail: promises made in
// sent mail (commitments) and questions asked that nobody has answered yet (waiting on).
// find() is pure: it reads no file, clock, locale or setting, never fails, and may run on any
// thread. The two shared patterns are compiled once and then used concurrently without locks.

#include "OndrixCore/Foundation/Date.h"
#include "OndrixCore/Foundation/JSONCoding.h"
#include "OndrixCore/Foundation/Regex.h"
#include "OndrixCore/Insights/MailItem.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ondrix {

struct OpenLoops
{
    // One promise the user made.
    struct Commitment
    {
        std::string text;       // the matched promise, trimmed of white space and line breaks
        std::string to;         // the mail's first recipient; "" when it lists none
        Date sent;              // the sent mail's date
        std::string due;        // the deadline phrase inside `text` as written there; "" when none
        bool maybeDone = false; // the user mailed the same person again later

        friend bool operator==(const Commitment &, const Commitment &) = default;
    };

    // One question still waiting for an answer.
    struct Waiting
    {
        std::string subject; // the sent mail's subject, unchanged
        std::string to;      // its first recipient (never "")
        Date sent;
        int64_t days = 0; // whole days since it was sent, fraction dropped

        friend bool operator==(const Waiting &, const Waiting &) = default;
    };

    std::vector<Commitment> commitments; // not-done ones first, each half newest mail first
    std::vector<Waiting> waitingOn;      // newest first, at most one per recipient

    // Commitments from sent mail younger than 14 days (at most two per mail, quoted history
    // cut first) and the newest question to each recipient sent between 2 and 21 days before
    // `now` that neither an inbox mail from that person nor a later sent mail to them has
    // followed. Of `inbox` only the sender address and the date are read.
    static OpenLoops find(const std::vector<MailItem> &sent, const std::vector<MailItem> &inbox,
                          Date now);

    // A trigger phrase ("I'll", "I will", "let me", "will send", ...) followed by 3 to 140
    // characters up to the end of the sentence or line. Case-insensitive.
    static const Regex &promise();
    // A deadline phrase: a day name, "tomorrow", "by 5 pm", "in 2 days", "next week", ...
    // Case-insensitive.
    static const Regex &deadline();

    friend bool operator==(const OpenLoops &, const OpenLoops &) = default;
};

// Keys are the field names, all required; dates follow the writer's date coding.
template <> struct JSONCoder<OpenLoops::Commitment>
{
    static JSONValue encode(const OpenLoops::Commitment &commitment, DateCoding dates);
    static OpenLoops::Commitment decode(const JSONValue &json, DateCoding dates);
};

template <> struct JSONCoder<OpenLoops::Waiting>
{
    static JSONValue encode(const OpenLoops::Waiting &waiting, DateCoding dates);
    static OpenLoops::Waiting decode(const JSONValue &json, DateCoding dates);
};

template <> struct JSONCoder<OpenLoops>
{
    static JSONValue encode(const OpenLoops &loops, DateCoding dates);
    static OpenLoops decode(const JSONValue &json, DateCoding dates);
};

} // namespace ondrix

template <> struct std::hash<ondrix::OpenLoops::Commitment>
{
    size_t operator()(const ondrix::OpenLoops::Commitment &commitment) const;
};

template <> struct std::hash<ondrix::OpenLoops::Waiting>
{
    size_t operator()(const ondrix::OpenLoops::Waiting &waiting) const;
};

template <> struct std::hash<ondrix::OpenLoops>
{
    size_t operator()(const ondrix::OpenLoops &loops) const;
};
