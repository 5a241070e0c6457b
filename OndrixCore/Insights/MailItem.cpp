/*
 * Builds mail records, converts them to and from JSON and hashes them. New items get lowercase
 * addresses from the constructor, while decoding goes through that constructor and then puts the
 * stored spelling back. The constructor, both coder directions and the hash each list the same
 * twelve fields, so a new field has to be added to all of them.
 */
#include "OndrixCore/Insights/MailItem.h"

#include "OndrixCore/Foundation/Text.h"
#include "OndrixCore/Insights/InsightHashing.h"

namespace ondrix {

namespace {

std::vector<std::string> lowercasedAll(std::vector<std::string> addresses)
{
    for (auto &address : addresses)
        address = lowercased(address);
    return addresses;
}

} // namespace

// The parameters hide the members of the same name, so each initializer reads or moves from the
// argument, not from the member being built.
MailItem::MailItem(std::string id, std::string senderName, std::string senderAddress,
                   std::vector<std::string> to, std::string subject, Date date, bool isRead,
                   bool wasRepliedTo, bool isFlagged, std::string snippet, bool isFromMe,
                   std::string mailbox)
    : id(std::move(id)), senderName(std::move(senderName)),
      senderAddress(lowercased(senderAddress)), to(lowercasedAll(std::move(to))),
      subject(std::move(subject)), date(date), isRead(isRead), wasRepliedTo(wasRepliedTo),
      isFlagged(isFlagged), snippet(std::move(snippet)), isFromMe(isFromMe),
      mailbox(std::move(mailbox))
{}

JSONValue JSONCoder<MailItem>::encode(const MailItem &item, DateCoding dates)
{
    JSONValue::Object object;
    encodeMember(object, "id", item.id, dates);
    encodeMember(object, "senderName", item.senderName, dates);
    encodeMember(object, "senderAddress", item.senderAddress, dates);
    encodeMember(object, "to", item.to, dates);
    encodeMember(object, "subject", item.subject, dates);
    encodeMember(object, "date", item.date, dates);
    encodeMember(object, "isRead", item.isRead, dates);
    encodeMember(object, "wasRepliedTo", item.wasRepliedTo, dates);
    encodeMember(object, "isFlagged", item.isFlagged, dates);
    encodeMember(object, "snippet", item.snippet, dates);
    encodeMember(object, "isFromMe", item.isFromMe, dates);
    encodeMember(object, "mailbox", item.mailbox, dates);
    return object;
}

// No field gets a default here, so a record written before a field existed needs handling of its
// own when one is added.
MailItem JSONCoder<MailItem>::decode(const JSONValue &json, DateCoding dates)
{
    const auto &object = requireObject(json);
    const auto senderAddress = requireString(object, "senderAddress");
    auto to = decodeMember<std::vector<std::string>>(object, "to", dates);
    MailItem item(requireString(object, "id"), requireString(object, "senderName"), senderAddress,
                  to, requireString(object, "subject"), requireDate(object, "date", dates),
                  requireBool(object, "isRead"), requireBool(object, "wasRepliedTo"),
                  requireBool(object, "isFlagged"), requireString(object, "snippet"),
                  requireBool(object, "isFromMe"), requireString(object, "mailbox"));
    // The constructor lowers the addresses; a stored record is read back as it was stored.
    item.senderAddress = senderAddress;
    item.to = std::move(to);
    return item;
}

} // namespace ondrix

// Must stay consistent with equality: items that compare equal have to feed equal values. Address
// case counts, so a decoded item with capitals feeds other text than a constructed, lowercased
// one.
size_t std::hash<ondrix::MailItem>::operator()(const ondrix::MailItem &item) const
{
    return ondrix::insights_detail::Hasher()
        .add(item.id)
        .add(item.senderName)
        .add(item.senderAddress)
        .add(item.to)
        .add(item.subject)
        .add(item.date)
        .add(item.isRead)
        .add(item.wasRepliedTo)
        .add(item.isFlagged)
        .add(item.snippet)
        .add(item.isFromMe)
        .add(item.mailbox)
        .value();
}
