/*
 * Converts a conversation block between its typed form and the provider's JSON. Reading picks a
 * case by the "type" string and falls back to a raw block that holds the whole value. Writing has
 * two routes, one that builds a JSONValue and one that streams text through a JSONTextWriter, and
 * both must give the same members in the same order. The free functions at the end do this for the
 * items inside a tool result, and share the image and text helpers with the block writers so that
 * both forms stay alike.
 */
#include "OndrixCore/Anthropic/ContentBlock.h"

namespace ondrix {

namespace {

// A missing member and one that is not a string both read as "", so {"type":"text","text":5}
// becomes an empty text block instead of an error.
std::string stringOrEmpty(const JSONValue &object, std::string_view key)
{
    return object.string(key).value_or(std::string());
}

// Members are moved into place: built from a pair list they would be copied once more, and
// the strings here can be screenshots of hundreds of kilobytes.
JSONValue imageJSON(const std::string &base64, const std::string &mediaType)
{
    // The inner object is finished first, then moved into the outer one, so the base64 data is
    // copied only once, from the parameter.
    JSONValue::Object source;
    source.emplace("data", base64);
    source.emplace("media_type", mediaType);
    source.emplace("type", "base64");
    JSONValue::Object image;
    image.emplace("source", std::move(source));
    image.emplace("type", "image");
    return JSONValue(std::move(image));
}

// The members of each wire form in key order, as JSONValue::Object would sort them.
void writeImage(JSONTextWriter &writer, const std::string &base64, const std::string &mediaType)
{
    // Nothing sorts keys here, so the calls themselves must follow key order: "source" before
    // "type", and inside it "data", "media_type", "type". A member added to imageJSON() has to be
    // added here at its sorted place.
    writer.beginObject();
    writer.key("source");
    writer.beginObject();
    writer.key("data");
    writer.string(base64);
    writer.key("media_type");
    writer.string(mediaType);
    writer.key("type");
    writer.string("base64");
    writer.endObject();
    writer.key("type");
    writer.string("image");
    writer.endObject();
}

void writeText(JSONTextWriter &writer, const std::string &text,
               const std::optional<JSONValue::Array> &citations)
{
    writer.beginObject();
    // An empty array is treated like nullopt and leaves the key out, the same test json() makes.
    // "citations" comes first because it sorts before "text" and "type".
    if (citations && !citations->empty()) {
        writer.key("citations");
        writer.beginArray();
        for (const JSONValue &citation : *citations)
            writer.value(citation);
        writer.endArray();
    }
    writer.key("text");
    writer.string(text);
    writer.key("type");
    writer.string("text");
    writer.endObject();
}

} // namespace

// For a modelled type only the members read below survive; others in the object are dropped. Just
// the raw cases keep the value whole, which is why an unknown type must end in raw().
ContentBlock ContentBlock::fromJSON(const JSONValue &json)
{
    // A "type" that is not a string counts as missing, so {"type":7,"text":"x"} stays raw, as does
    // a value that is no object at all, such as 42.
    const std::optional<std::string> type = json.string("type");
    if (!type)
        return raw(json);

    if (*type == "text") {
        std::optional<JSONValue::Array> citations;
        // Only a non-empty array is kept. [] and {"x":1} both leave nullopt, so the result equals
        // a text block built without citations.
        if (const JSONValue *found = json.find("citations")) {
            if (const JSONValue::Array *array = found->arrayPointer(); array && !array->empty())
                citations = *array;
        }
        return text(stringOrEmpty(json, "text"), std::move(citations));
    }
    if (*type == "image") {
        // Only inline base64 data fits the Image case. A missing source, a source without a string
        // "type", or one of type "url" keeps the whole block raw, so nothing in it is lost.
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
        // Only a missing input becomes {}. One that is present is kept whatever its kind, so null
        // stays null and 5 stays 5.
        const JSONValue *input = json.find("input");
        return toolUse(stringOrEmpty(json, "id"), stringOrEmpty(json, "name"),
                       input ? *input : JSONValue(JSONValue::Object{}),
                       json.string("toolset_name"));
    }
    // Unknown types arrive here, and so does "tool_result", which has no branch above although
    // ToolResult exists for writing.
    return raw(json);
}

JSONValue ContentBlock::json() const
{
    // One overload for each alternative of the variant. std::visit needs all of them, so a new
    // alternative does not compile until it is handled here and in writeJSON().
    struct Writer
    {
        JSONValue operator()(const Text &block) const
        {
            JSONValue::Object result;
            // The order of the emplace calls does not matter, since the object sorts its keys;
            // "text" is still written before "type".
            result.emplace("type", "text");
            result.emplace("text", block.text);
            if (block.citations && !block.citations->empty())
                result.emplace("citations", *block.citations);
            return JSONValue(std::move(result));
        }
        JSONValue operator()(const Image &block) const
        {
            return imageJSON(block.base64, block.mediaType);
        }
        JSONValue operator()(const Thinking &block) const
        {
            JSONValue::Object result;
            result.emplace("type", "thinking");
            result.emplace("thinking", block.thinking);
            result.emplace("signature", block.signature);
            return JSONValue(std::move(result));
        }
        JSONValue operator()(const RedactedThinking &block) const
        {
            JSONValue::Object result;
            result.emplace("type", "redacted_thinking");
            result.emplace("data", block.data);
            return JSONValue(std::move(result));
        }
        JSONValue operator()(const ToolUse &block) const
        {
            // The input is written as held, so a default JSONValue gives "input":null, while the
            // toolset name appears only when one is set.
            JSONValue::Object result;
            result.emplace("type", "tool_use");
            result.emplace("id", block.id);
            result.emplace("name", block.name);
            result.emplace("input", block.input);
            if (block.toolset)
                result.emplace("toolset_name", *block.toolset);
            return JSONValue(std::move(result));
        }
        JSONValue operator()(const ToolResult &block) const
        {
            // Items are converted in their order. With no items the member is still written, as
            // "content":[].
            JSONValue::Array content;
            content.reserve(block.content.size());
            for (const ToolResultContent &item : block.content)
                content.push_back(wireJSON(item));
            JSONValue::Object result;
            result.emplace("type", "tool_result");
            result.emplace("tool_use_id", block.toolUseID);
            result.emplace("content", std::move(content));
            // Written only when true; a successful result has no "is_error" member.
            if (block.isError)
                result.emplace("is_error", true);
            if (block.toolset)
                result.emplace("toolset_name", *block.toolset);
            return JSONValue(std::move(result));
        }
        JSONValue operator()(const Raw &block) const { return block.value; }
    };
    return std::visit(Writer{}, value);
}

void ContentBlock::writeJSON(JSONTextWriter &writer) const
{
    // Mirrors the visitor in json() case by case, with keys put in sorted order by hand. Any
    // change to a member or its condition belongs in both, or the streamed text stops matching
    // json().
    struct Writer
    {
        JSONTextWriter &writer;

        void operator()(const Text &block) const { writeText(writer, block.text, block.citations); }
        void operator()(const Image &block) const
        {
            writeImage(writer, block.base64, block.mediaType);
        }
        void operator()(const Thinking &block) const
        {
            writer.beginObject();
            writer.key("signature");
            writer.string(block.signature);
            writer.key("thinking");
            writer.string(block.thinking);
            writer.key("type");
            writer.string("thinking");
            writer.endObject();
        }
        void operator()(const RedactedThinking &block) const
        {
            writer.beginObject();
            writer.key("data");
            writer.string(block.data);
            writer.key("type");
            writer.string("redacted_thinking");
            writer.endObject();
        }
        void operator()(const ToolUse &block) const
        {
            // Sorted order here is id, input, name, toolset_name, type; the optional name
            // therefore sits between "name" and "type".
            writer.beginObject();
            writer.key("id");
            writer.string(block.id);
            writer.key("input");
            writer.value(block.input);
            writer.key("name");
            writer.string(block.name);
            if (block.toolset) {
                writer.key("toolset_name");
                writer.string(*block.toolset);
            }
            writer.key("type");
            writer.string("tool_use");
            writer.endObject();
        }
        void operator()(const ToolResult &block) const
        {
            writer.beginObject();
            writer.key("content");
            writer.beginArray();
            for (const ToolResultContent &item : block.content)
                writeWireJSON(item, writer);
            writer.endArray();
            // "is_error" sorts between "content" and "tool_use_id". Further down "tool_use_id"
            // precedes "toolset_name", because '_' has a lower character code than 's'.
            if (block.isError) {
                writer.key("is_error");
                writer.boolean(true);
            }
            writer.key("tool_use_id");
            writer.string(block.toolUseID);
            if (block.toolset) {
                writer.key("toolset_name");
                writer.string(*block.toolset);
            }
            writer.key("type");
            writer.string("tool_result");
            writer.endObject();
        }
        void operator()(const Raw &block) const { writer.value(block.value); }
    };
    std::visit(Writer{writer}, value);
}

std::optional<std::string> ContentBlock::rawType() const
{
    // kind() is the variant's index cast to Kind, so the enumerators and the variant's
    // alternatives must keep the same order; otherwise std::get below would throw for a raw block.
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
    // The name comes from the stored value, so an unmodelled block still reports its own type,
    // such as "server_tool_use". A raw number or array gives nullopt.
    case Kind::raw:
        return std::get<Raw>(value).value.string("type");
    }
    // Every enumerator has returned above; this covers a value outside the enumeration.
    return std::nullopt;
}

std::optional<std::string> ContentBlock::textValue() const
{
    // The pointer refers into this block, but the caller gets a copy of the string.
    if (const Text *block = as<Text>())
        return block->text;
    return std::nullopt;
}

// Any kind other than image is written as text. There are never citations here, as an item carries
// none.
JSONValue wireJSON(const ToolResultContent &item)
{
    if (item.kind == ToolResultContent::Kind::image)
        return imageJSON(item.base64, item.mediaType);
    JSONValue::Object result;
    result.emplace("type", "text");
    result.emplace("text", item.text);
    return JSONValue(std::move(result));
}

void writeWireJSON(const ToolResultContent &item, JSONTextWriter &writer)
{
    // Makes the same choice as wireJSON() and must keep doing so, since ToolResult blocks use that
    // one in json() and this one in writeJSON().
    if (item.kind == ToolResultContent::Kind::image)
        writeImage(writer, item.base64, item.mediaType);
    else
        writeText(writer, item.text, std::nullopt);
}

ContentBlock asContentBlock(const ToolResultContent &item)
{
    // Copies the strings out of the item, which stays usable. The resulting block's json() equals
    // wireJSON() of the same item.
    if (item.kind == ToolResultContent::Kind::image)
        return ContentBlock::image(item.base64, item.mediaType);
    return ContentBlock::text(item.text);
}

} // namespace ondrix
