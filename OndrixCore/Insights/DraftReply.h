#pragma once
// One reply the model drafted for a mail the triage put forward, identified by the id of the
// mail it answers. A plain value: copy it freely between threads.

#include "OndrixCore/Foundation/JSONCoding.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace ondrix {

struct DraftReply
{
    std::string messageID;        // the id of the mail being answered; also the draft's identity
    std::string to;               // that mail's sender address
    std::string toName;           // that mail's sender display name, may be ""
    std::string subject;          // as received, without any "Re:" added
    std::string body;             // the cleaned reply text
    std::vector<std::string> why; // the triage reasons that led to the draft, in order
    bool savedToMail = false;     // only ever goes from false to true

    const std::string &id() const { return messageID; }

    friend bool operator==(const DraftReply &, const DraftReply &) = default;
};

// Keys are the field names, all seven required; other keys are ignored.
template <> struct JSONCoder<DraftReply>
{
    static JSONValue encode(const DraftReply &draft, DateCoding dates);
    static DraftReply decode(const JSONValue &json, DateCoding dates);
};

} // namespace ondrix

template <> struct std::hash<ondrix::DraftReply>
{
    size_t operator()(const ondrix::DraftReply &draft) const;
};
