/*
 * Converts a message and its role to and from their wire forms, with json() and writeJSON() as two
 * routes to the same text, so a change to one has to be made in the other.
 */
#include "OndrixCore/Anthropic/MessageParam.h"

namespace ondrix {

std::string toString(Role role)
{
    return role == Role::assistant ? "assistant" : "user";
}

std::optional<Role> roleFromString(std::string_view name)
{
    // The match is exact, so "User" or an empty name gives nullopt.
    if (name == "user")
        return Role::user;
    if (name == "assistant")
        return Role::assistant;
    return std::nullopt;
}

Role JSONCoder<Role>::decode(const JSONValue &json, DateCoding)
{
    // A value that is no string, such as 3, fails as wrongType; an unknown name such as "system"
    // fails as invalidValue and is quoted in the message.
    const std::string *name = json.stringPointer();
    if (!name)
        throw DecodingValueError(DecodingValueError::Reason::wrongType, "Expected a string.");
    if (std::optional<Role> role = roleFromString(*name))
        return *role;
    throw DecodingValueError(DecodingValueError::Reason::invalidValue,
                             "Cannot initialize Role from invalid String value " + *name);
}

JSONValue MessageParam::json() const
{
    JSONValue::Array blocks;
    blocks.reserve(content.size());
    for (const ContentBlock &block : content)
        blocks.push_back(block.json());
    // Moved in: a pair list would copy every block once more.
    JSONValue::Object result;
    result.emplace("content", std::move(blocks));
    result.emplace("role", toString(role));
    return JSONValue(std::move(result));
}

void MessageParam::writeJSON(JSONTextWriter &writer) const
{
    writer.beginObject();
    // "content" goes before "role" because json()'s value writes its members in key order.
    writer.key("content");
    writer.beginArray();
    for (const ContentBlock &block : content)
        block.writeJSON(writer);
    writer.endArray();
    writer.key("role");
    writer.string(toString(role));
    writer.endObject();
}

std::string MessageParam::text() const
{
    std::string result;
    for (const ContentBlock &block : content) {
        // Thinking, tool and image blocks give null here and add nothing.
        if (const ContentBlock::Text *text = block.as<ContentBlock::Text>())
            result += text->text;
    }
    return result;
}

} // namespace ondrix
