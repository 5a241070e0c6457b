/*
 * Writes ordered objects as JSON text by walking their members in insertion order. Both public
 * writers go through appendOrderedJSON(), which lays out braces, commas and indentation itself and
 * leaves keys and values to JSONValue's helpers. The depth passed along keeps nested values lined
 * up.
 */
#include "OndrixCore/Foundation/OrderedJSON.h"

namespace ondrix {

namespace {

void newline(std::string &out, bool pretty, int depth)
{
    if (!pretty)
        return;
    out += '\n';
    out.append(static_cast<size_t>(depth) * 2, ' ');
}

} // namespace

// The same layout as JSONValue's writer: an empty container stays on one line, and each member
// or element opens a line indented one level deeper than its container.
static void appendOrderedJSON(std::string &out, const OrderedJSONObject &object, bool pretty,
                              int depth)
{
    if (object.members().empty()) {
        out += "{}";
        return;
    }
    out += '{';
    bool first = true;
    for (const auto &[key, value] : object.members()) {
        if (!first)
            out += ',';
        first = false;
        newline(out, pretty, depth + 1);
        appendJSONString(out, key);
        out += pretty ? " : " : ":";
        // The value gets the depth of its key, so a nested container's closing bracket lines up
        // with that key.
        appendJSONValue(out, value, {.pretty = pretty, .escapeSlashes = false}, depth + 1);
    }
    // Back at the container's own depth: a pretty {"a": 1} at depth 0 becomes "{", two spaces and
    // the member, then "}" at the margin.
    newline(out, pretty, depth);
    out += '}';
}

OrderedJSONObject &OrderedJSONObject::add(std::string key, JSONValue value)
{
    m_members.emplace_back(std::move(key), std::move(value));
    return *this;
}

std::string OrderedJSONObject::jsonString(bool pretty) const
{
    std::string out;
    appendOrderedJSON(out, *this, pretty, 0);
    return out;
}

std::string orderedJSONString(const std::vector<OrderedJSONObject> &objects, bool pretty)
{
    if (objects.empty())
        return "[]";
    std::string out = "[";
    bool first = true;
    for (const auto &object : objects) {
        if (!first)
            out += ',';
        first = false;
        newline(out, pretty, 1);
        appendOrderedJSON(out, object, pretty, 1);
    }
    newline(out, pretty, 0);
    out += ']';
    return out;
}

} // namespace ondrix
