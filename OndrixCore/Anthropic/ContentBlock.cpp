#include "OndrixCore/Anthropic/ContentBlock.h"

namespace ondrix {

namespace {

std::string stringOrEmpty(const JSONValue &object, std::string_view key)
{
    return object.string(key).value_or(std::string());
}

JSONValue imageJSON(const std::string &base64, const std::string &mediaType)
{
    return JSONValue::object({
        {"type", "image"},
        {"source",
         JSONValue::object({{"type", "base64"}, {"media_type", mediaType}, {"data", base64}})},
    });
}

} // namespace

ContentBlock ContentBlock::fromJSON(const JSONValue &json)
{
    const std::optional<std::string> type = json.string("type");
    if (!type)
        return raw(json);

    if (*type == "text") {
        std::optional<JSONValue::Array> citations;
        if (const JSONValue *found = json.find("citations")) {
            if (const JSONValue::Array *array = found->arrayPointer(); array && !array->empty())
                citations = *array;
        }
        return text(stringOrEmpty(json, "text"), std::move(citations));
    }
    if (*type == "image") {
        const JSONValue *source = json.find("source");
        if (!source || source->string("type") != "base64")
            return raw(json);
        return image(stringOrEmpty(*source, "data"),
                     source->string("media_type").value_or("image/png"));
    }
    if (*type == "thinking")
        return thinking(stringOrEmpty(json, "thinking"), stringOrEmpty(json, "signature"));
    if (*type == "redacted_thinking")
        return redactedThinking(stringOrEmpty(json, "data"));
    if (*type == "tool_use") {
        const JSONValue *input = json.find("input");
        return toolUse(stringOrEmpty(json, "id"), stringOrEmpty(json, "name"),
                       input ? *input : JSONValue(JSONValue::Object{}),
                       json.string("toolset_name"));
    }
    return raw(json);
}

JSONValue ContentBlock::json() const
{
    struct Writer
    {
        JSONValue operator()(const Text &block) const
        {
            JSONValue result = JSONValue::object({{"type", "text"}, {"text", block.text}});
            if (block.citations && !block.citations->empty())
                result.set("citations", *block.citations);
            return result;
        }
        JSONValue operator()(const Image &block) const
        {
            return imageJSON(block.base64, block.mediaType);
        }
        JSONValue operator()(const Thinking &block) const
        {
            return JSONValue::object({{"type", "thinking"},
                                      {"thinking", block.thinking},
                                      {"signature", block.signature}});
        }
        JSONValue operator()(const RedactedThinking &block) const
        {
            return JSONValue::object({{"type", "redacted_thinking"}, {"data", block.data}});
        }
        JSONValue operator()(const ToolUse &block) const
        {
            JSONValue result = JSONValue::object({{"type", "tool_use"},
                                                  {"id", block.id},
                                                  {"name", block.name},
                                                  {"input", block.input}});
            if (block.toolset)
                result.set("toolset_name", *block.toolset);
            return result;
        }
        JSONValue operator()(const ToolResult &block) const
        {
            JSONValue::Array content;
            for (const ToolResultContent &item : block.content)
                content.push_back(wireJSON(item));
            JSONValue result = JSONValue::object({{"type", "tool_result"},
                                                  {"tool_use_id", block.toolUseID},
                                                  {"content", std::move(content)}});
            if (block.isError)
                result.set("is_error", true);
            if (block.toolset)
                result.set("toolset_name", *block.toolset);
            return result;
        }
        JSONValue operator()(const Raw &block) const { return block.value; }
    };
    return std::visit(Writer{}, value);
}

std::optional<std::string> ContentBlock::rawType() const
{
    switch (kind()) {
    case Kind::text:
        return "text";
    case Kind::image:
        return "image";
    case Kind::thinking:
        return "thinking";
    case Kind::redactedThinking:
        return "redacted_thinking";
    case Kind::toolUse:
        return "tool_use";
    case Kind::toolResult:
        return "tool_result";
    case Kind::raw:
        return std::get<Raw>(value).value.string("type");
    }
    return std::nullopt;
}

std::optional<std::string> ContentBlock::textValue() const
{
    if (const Text *block = as<Text>())
        return block->text;
    return std::nullopt;
}

JSONValue wireJSON(const ToolResultContent &item)
{
    if (item.kind == ToolResultContent::Kind::image)
        return imageJSON(item.base64, item.mediaType);
    return JSONValue::object({{"type", "text"}, {"text", item.text}});
}

ContentBlock asContentBlock(const ToolResultContent &item)
{
    if (item.kind == ToolResultContent::Kind::image)
        return ContentBlock::image(item.base64, item.mediaType);
    return ContentBlock::text(item.text);
}

} // namespace ondrix
