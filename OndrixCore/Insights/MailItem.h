#pragma once
// One mail message as the mail source reports it, from the inbox or the sent mailbox. A plain
// value: copy it freely between threads.

#include "OndrixCore/Foundation/Date.h"
#include "OndrixCore/Foundation/JSONCoding.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace ondrix {

struct MailItem
{
    // Stores `senderAddress` and every entry of `to` lower-cased (full Unicode mapping,
    // independent of the user's locale), so that addresses compare exactly everywhere else;
    // every other argument is stored unchanged.
    MailItem(std::string id, std::string senderName, std::string senderAddress,
             std::vector<std::string> to, std::string subject, Date date, bool isRead,
             bool wasRepliedTo, bool isFlagged, std::string snippet, bool isFromMe,
             std::string mailbox);

    std::string id;              // the source's message id; the mail is found again by it
    std::string senderName;      // display name, "" when none
    std::string senderAddress;   // lower case when made by the constructor
    std::vector<std::string> to; // recipients in source order; empty when not fetched
    std::string subject;
    Date date; // received (inbox) or sent (sent mailbox)
    bool isRead;
    bool wasRepliedTo;
    bool isFlagged;
    std::string snippet; // the beginning of the body as plain text; "" when not fetched
    bool isFromMe;
    std::string mailbox; // "INBOX" or "Sent"

    // Every field, not only the id.
    friend bool operator==(const MailItem &, const MailItem &) = default;
};

// Keys are the field names, all required. Reading keeps the addresses exactly as written, in
// whatever case the file holds them.
template <> struct JSONCoder<MailItem>
{
    static JSONValue encode(const MailItem &item, DateCoding dates);
    static MailItem decode(const JSONValue &json, DateCoding dates);
};

} // namespace ondrix

template <> struct std::hash<ondrix::MailItem>
{
    size_t operator()(const ondrix::MailItem &item) const;
};
