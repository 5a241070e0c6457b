/*
 * Lets the model save one fact or list matching ones, through a MemoryStore shared by both tools.
 * An argument that is missing or not a string is handled here: remember answers with an error
 * output, while recall treats it as an empty query.
 */
#include "OndrixCore/Agent/MemoryTools.h"

#include "OndrixCore/Foundation/Text.h"

namespace ondrix {

std::string RememberTool::description() const
{
    return "Save a durable fact about the user for future conversations (name, company, role, "
           "email signature, preferences, frequently used details). Store one concise fact per "
           "call.";
}

JSONValue RememberTool::inputSchema() const
{
    return JSONValue::schema(
        {{"fact", JSONValue::prop("string", "The fact, phrased in third person, e.g. 'The user "
                                            "works at Northwind Labs as a product designer.'")}},
        {"fact"});
}

ToolOutput RememberTool::run(const JSONValue &input, const ToolContext &)
{
    const auto fact = input.string("fact");
    // A fact of nothing but blanks would be stored as an empty fact: refuse it like a missing one.
    if (!fact || isBlank(*fact))
        return ToolOutput::text("Missing 'fact'.", true);
    // The returned item is not used, so a fact already known also answers "Remembered."; a failed
    // save leaves here as the store's Error.
    m_memory->add(*fact);
    return ToolOutput::text("Remembered.");
}

std::string RecallTool::description() const
{
    return "Look up facts previously saved about the user. Pass keywords, or an empty query to "
           "list everything.";
}

JSONValue RecallTool::inputSchema() const
{
    return JSONValue::schema(
        {{"query", JSONValue::prop("string", "Keywords to search for; empty for all facts.")}}, {});
}

ToolOutput RecallTool::run(const JSONValue &input, const ToolContext &)
{
    const auto query = input.string("query").value_or("");
    // Keeps the 30 newest matches, listed oldest first.
    const auto facts = m_memory->search(query, 30);
    if (facts.empty())
        return ToolOutput::text("No saved facts match.");
    std::string text;
    for (const auto &item : facts) {
        // Breaks go between lines only, so the text has no trailing one.
        if (!text.empty())
            text += "\n";
        text += "- " + item.fact;
    }
    return ToolOutput::text(text);
}

} // namespace ondrix
