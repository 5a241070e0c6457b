#pragma once
// One message of a conversation: its role and its ordered content blocks. Plain values.

#include "OndrixCore/Anthropic/ContentBlock.h"
#include "OndrixCore/Foundation/JSONCoding.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ondrix {

enum class Role { user, assistant };

// "user" or "assistant".
std::string toString(Role role);
// The role with exactly this name; nullopt for anything else.
std::optional<Role> roleFromString(std::string_view name);

// Written as its name; any other string fails the decoding.
template <> struct JSONCoder<Role>
{
    static JSONValue encode(Role role, DateCoding) { return toString(role); }
    static Role decode(const JSONValue &json, DateCoding);
};

struct MessageParam
{
    Role role = Role::user;
    std::vector<ContentBlock> content;

    // {"role": ..., "content": [the blocks' wire forms, in order]}
    JSONValue json() const;
    // The same written as text, exactly as json() would be. Throws JSONError when a number
    // inside is NaN or infinite.
    void writeJSON(JSONTextWriter &writer) const;

    // The text of every text block, in order, joined with no separator; other blocks skipped.
    std::string text() const;

    friend bool operator==(const MessageParam &, const MessageParam &) = default;
};

} // namespace ondrix
