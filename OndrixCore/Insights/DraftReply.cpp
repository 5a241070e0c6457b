/*
 * Converts a draft reply to and from a JSON object and hashes it, with the same seven fields in
 * each direction.
 */
#include "OndrixCore/Insights/DraftReply.h"

#include "OndrixCore/Insights/InsightHashing.h"

namespace ondrix {

JSONValue JSONCoder<DraftReply>::encode(const DraftReply &draft, DateCoding dates)
{
    JSONValue::Object object;
    encodeMember(object, "messageID", draft.messageID, dates);
    encodeMember(object, "to", draft.to, dates);
    encodeMember(object, "toName", draft.toName, dates);
    encodeMember(object, "subject", draft.subject, dates);
    encodeMember(object, "body", draft.body, dates);
    encodeMember(object, "why", draft.why, dates);
    encodeMember(object, "savedToMail", draft.savedToMail, dates);
    return object;
}

DraftReply JSONCoder<DraftReply>::decode(const JSONValue &json, DateCoding dates)
{
    const auto &object = requireObject(json);
    // The values are positional and must follow the member order of DraftReply. Five of them are
    // strings, so swapping two would still compile and silently mix up the fields.
    return DraftReply{requireString(object, "messageID"),
                      requireString(object, "to"),
                      requireString(object, "toName"),
                      requireString(object, "subject"),
                      requireString(object, "body"),
                      decodeMember<std::vector<std::string>>(object, "why", dates),
                      requireBool(object, "savedToMail")};
}

} // namespace ondrix

size_t std::hash<ondrix::DraftReply>::operator()(const ondrix::DraftReply &draft) const
{
    // Covers the same fields as the defaulted ==, so equal drafts hash alike. Setting savedToMail
    // changes the hash, so a draft must not be altered while it is a key in a hashed container.
    return ondrix::insights_detail::Hasher()
        .add(draft.messageID)
        .add(draft.to)
        .add(draft.toName)
        .add(draft.subject)
        .add(draft.body)
        .add(draft.why)
        .add(draft.savedToMail)
        .value();
}
