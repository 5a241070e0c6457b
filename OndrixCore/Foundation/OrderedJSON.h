#pragma once
// JSON objects whose members are written in the order they were added, for reports whose keys
// follow the fields of a record (JSONValue sorts its keys). Values inside a member are written by
// JSONValue's own writer, with its escaping, numbers and pretty form. A plain value type: copies
// are independent and safe to pass between threads.

#include "OndrixCore/Foundation/JSONValue.h"

#include <string>
#include <utility>
#include <vector>

namespace ondrix {

class OrderedJSONObject
{
public:
    using Member = std::pair<std::string, JSONValue>;

    OrderedJSONObject() = default;
    OrderedJSONObject(std::initializer_list<Member> members) : m_members(members) {}

    // Appends a member after the existing ones. A repeated key is written twice; callers give
    // each key once.
    OrderedJSONObject &add(std::string key, JSONValue value);

    const std::vector<Member> &members() const { return m_members; }

    // The object as JSON text: pretty in JSONValue's pretty form ("key" : value, two spaces a
    // level), else compact. Throws JSONError when a NaN or an infinity is inside.
    std::string jsonString(bool pretty = true) const;

    friend bool operator==(const OrderedJSONObject &, const OrderedJSONObject &) = default;

private:
    std::vector<Member> m_members;
};

// A JSON array of ordered objects, pretty or compact as OrderedJSONObject::jsonString() writes
// each. Throws JSONError when a NaN or an infinity is inside.
std::string orderedJSONString(const std::vector<OrderedJSONObject> &objects, bool pretty = true);

} // namespace ondrix
