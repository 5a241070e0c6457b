#include "OndrixCore/Anthropic/MessagesRequest.h"

#include "OndrixCore/Anthropic/ModelCatalog.h"

namespace ondrix {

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

    JSONValue result = JSONValue::object({
        {"model", info.wireModelID()},
        {"max_tokens", maxTokens},
        {"messages", std::move(wireMessages)},
    });
    if (stream)
        result.set("stream", true);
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
    if (info.supportsEffort && effort)
        result.set("output_config", JSONValue::object({{"effort", toString(*effort)}}));
    if (useFallbacks && info.supportsFallbacks)
        result.set("fallbacks", "default");
    if (contextManagement)
        result.set("context_management", *contextManagement);
    return result;
}

std::vector<std::string> MessagesRequest::betas() const
{
    const ModelInfo info = ModelCatalog::info(model);
    if (info.isLocal())
        return {};
    std::vector<std::string> result;
    if (useFallbacks && info.supportsFallbacks)
        result.emplace_back(fallbackBeta);
    if (contextManagement)
        result.emplace_back(contextManagementBeta);
    return result;
}

} // namespace ondrix
