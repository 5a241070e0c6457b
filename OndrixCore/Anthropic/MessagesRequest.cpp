/*
 * Builds the body of a model request in two ways, as a JSONValue in body() and directly as text in
 * bodyJSON(), and lists the beta names that go with it in betas(). All three look up the model's
 * ModelInfo first, and its capabilities together with the request's own settings decide which
 * optional members appear. The conditions are repeated in each method, so a new or changed member
 * has to be handled alike in all of them.
 */
#include "OndrixCore/Anthropic/MessagesRequest.h"

#include "OndrixCore/Anthropic/ModelCatalog.h"

namespace ondrix {

// Built on the first call, which C++ makes thread-safe for a local static, and shared afterwards,
// so the returned reference stays valid while the program runs.
const JSONValue &MessagesRequest::defaultContextManagement()
{
    static const JSONValue value = JSONValue::object({
        {"edits",
         JSONValue::array({JSONValue::object({
             {"type", "clear_tool_uses_20250919"},
             {"trigger", JSONValue::object({{"type", "input_tokens"}, {"value", 80000}})},
             {"keep", JSONValue::object({{"type", "tool_uses"}, {"value", 8}})},
             {"clear_at_least", JSONValue::object({{"type", "input_tokens"}, {"value", 20000}})},
             {"exclude_tools", JSONValue::array({"remember", "recall"})},
         })})},
    });
    return value;
}

JSONValue MessagesRequest::body() const
{
    const ModelInfo info = ModelCatalog::info(model);

    JSONValue::Array wireMessages;
    wireMessages.reserve(messages.size());
    for (const MessageParam &message : messages)
        wireMessages.push_back(message.json());

    // The history is moved in: built from a pair list it would be copied once more.
    JSONValue::Object members;
    // The order of insertion here and of the set() calls below does not matter, since the value
    // writes its members in key order.
    members.emplace("model", info.wireModelID());
    members.emplace("max_tokens", maxTokens);
    members.emplace("messages", std::move(wireMessages));
    JSONValue result(std::move(members));
    if (stream)
        result.set("stream", true);
    // An empty system prompt leaves the member out instead of sending an empty text block.
    if (!system.empty())
        result.set("system",
                   JSONValue::array({JSONValue::object({{"type", "text"}, {"text", system}})}));
    if (!tools.empty())
        result.set("tools", JSONValue::Array(tools.begin(), tools.end()));

    // The local server gets the reduced body: no prompt caching, thinking, effort, fallbacks or
    // context management, whatever the request holds.
    if (info.isLocal())
        return result;

    result.set("cache_control", JSONValue::object({{"type", "ephemeral"}}));
    if (info.supportsAdaptiveThinking)
        result.set("thinking",
                   JSONValue::object({{"type", "adaptive"}, {"display", "summarized"}}));
    // Needs both a model that supports effort and a value in the request; otherwise the member is
    // absent, not null.
    if (info.supportsEffort && effort)
        result.set("output_config", JSONValue::object({{"effort", toString(*effort)}}));
    // betas() tests the same condition, so the member and its beta name are sent together or not
    // at all.
    if (useFallbacks && info.supportsFallbacks)
        result.set("fallbacks", "default");
    if (contextManagement)
        result.set("context_management", *contextManagement);
    return result;
}

namespace {

// About the length of the text of `request`'s body: the large strings of the conversation plus
// room for the rest, so the body is written into one allocation.
size_t estimatedBodySize(const MessagesRequest &request)
{
    // For example, a system prompt of 1000 bytes and one message with a single 2000-byte text
    // block, without tools, come to 4096 + 1000 + 64 + 128 + 2000 = 7288, and the allowance for
    // escapes adds 113, giving 7401.
    size_t size = 4096 + request.system.size();
    // Each tool is turned into text here just for its length and written again later, so this step
    // costs as much as the tools are large.
    for (const JSONValue &tool : request.tools)
        size += tool.jsonString().size();
    for (const MessageParam &message : request.messages) {
        size += 64;
        for (const ContentBlock &block : message.content) {
            size += 128;
            // Block kinds not listed here, such as tool calls, count only the flat 128 bytes,
            // however long their input is.
            if (const auto *text = block.as<ContentBlock::Text>()) {
                size += text->text.size();
            } else if (const auto *image = block.as<ContentBlock::Image>()) {
                size += image->base64.size();
            } else if (const auto *thinking = block.as<ContentBlock::Thinking>()) {
                size += thinking->thinking.size() + thinking->signature.size();
            } else if (const auto *result = block.as<ContentBlock::ToolResult>()) {
                for (const ToolResultContent &item : result->content)
                    size += 96 + item.text.size() + item.base64.size();
            }
        }
    }
    // About 1.6 percent extra. Text full of quotes or line breaks can need more; the string then
    // grows while it is written, which costs time but does not change the result.
    return size + size / 64; // escapes
}

// Writes the keys in the order given, so callers must pass them sorted, as in "text" before
// "type", to match the text of body()'s value.
void writeTextObject(JSONTextWriter &writer, std::string_view key, std::string_view value,
                     std::string_view key2, std::string_view value2)
{
    writer.beginObject();
    writer.key(key);
    writer.string(value);
    writer.key(key2);
    writer.string(value2);
    writer.endObject();
}

} // namespace

std::string MessagesRequest::bodyJSON() const
{
    const ModelInfo info = ModelCatalog::info(model);
    // The local server gets the reduced body, as in body().
    const bool full = !info.isLocal();

    std::string out;
    out.reserve(estimatedBodySize(*this));
    try {
        // Members in key order, as body()'s value writes them.
        JSONTextWriter writer(out);
        // The writer emits members in the order of these calls. A new member must be placed by its
        // name: "output_config", for instance, stands between "model" and "stream".
        writer.beginObject();
        if (full) {
            writer.key("cache_control");
            writer.beginObject();
            writer.key("type");
            writer.string("ephemeral");
            writer.endObject();
            if (contextManagement) {
                writer.key("context_management");
                writer.value(*contextManagement);
            }
            if (useFallbacks && info.supportsFallbacks) {
                writer.key("fallbacks");
                writer.string("default");
            }
        }
        writer.key("max_tokens");
        // A double holds whole numbers exactly up to 2^53, so a token count within that range is
        // written unchanged.
        writer.number(static_cast<double>(maxTokens));
        writer.key("messages");
        writer.beginArray();
        for (const MessageParam &message : messages)
            message.writeJSON(writer);
        writer.endArray();
        writer.key("model");
        writer.string(info.wireModelID());
        // The local-server test is repeated for each such member, because key order mixes them
        // with the common ones and rules out the early return that body() uses.
        if (full && info.supportsEffort && effort) {
            writer.key("output_config");
            writer.beginObject();
            writer.key("effort");
            writer.string(toString(*effort));
            writer.endObject();
        }
        if (stream) {
            writer.key("stream");
            writer.boolean(true);
        }
        if (!system.empty()) {
            writer.key("system");
            writer.beginArray();
            writeTextObject(writer, "text", system, "type", "text");
            writer.endArray();
        }
        if (full && info.supportsAdaptiveThinking) {
            writer.key("thinking");
            writeTextObject(writer, "display", "summarized", "type", "adaptive");
        }
        if (!tools.empty()) {
            writer.key("tools");
            writer.beginArray();
            for (const JSONValue &tool : tools)
                writer.value(tool);
            writer.endArray();
        }
        writer.endObject();
    } catch (const JSONError &) {
        // Reached when a number inside a tool, a message or the context management is NaN or
        // infinite. The partly written text is dropped, so the caller gets valid JSON but no
        // request, and no exception.
        return "null"; // as jsonString() gives for such a value
    }
    return out;
}

std::vector<std::string> MessagesRequest::betas() const
{
    const ModelInfo info = ModelCatalog::info(model);
    // The reduced body holds neither fallbacks nor context management, so there is no beta to name
    // even if the request sets them.
    if (info.isLocal())
        return {};
    std::vector<std::string> result;
    if (useFallbacks && info.supportsFallbacks)
        result.emplace_back(fallbackBeta);
    // Depends on the request alone, as in body(); no model capability is asked for here.
    if (contextManagement)
        result.emplace_back(contextManagementBeta);
    return result;
}

} // namespace ondrix
