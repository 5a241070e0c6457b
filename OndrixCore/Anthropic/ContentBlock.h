#pragma once
// One block of conversation content as every part of the system holds it (history, request
// messages, assembled replies), with its wire form in the messages protocol. A plain value.
//
// Blocks of kinds the system does not model (server tool calls and their results, web search
// results, anything new) are kept as `Raw` and written back exactly as they were read: the
// stored JSON value is the block, so a read followed by a write serialises to the same bytes
// as the value read.

#include "OndrixCore/Foundation/JSONValue.h"
#include "OndrixCore/Values/ToolOutput.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace ondrix {

struct ContentBlock
{
    enum class Kind { text, image, thinking, redactedThinking, toolUse, toolResult, raw };

    struct Text
    {
        std::string text;
        // The provider's citation objects, unchanged; nullopt rather than an empty array.
        std::optional<JSONValue::Array> citations;
        friend bool operator==(const Text &, const Text &) = default;
    };
    struct Image
    {
        std::string base64;
        std::string mediaType; // for example "image/png"
        friend bool operator==(const Image &, const Image &) = default;
    };
    struct Thinking
    {
        std::string thinking;
        std::string signature; // sent back unchanged with the thinking
        friend bool operator==(const Thinking &, const Thinking &) = default;
    };
    struct RedactedThinking
    {
        std::string data;
        friend bool operator==(const RedactedThinking &, const RedactedThinking &) = default;
    };
    struct ToolUse
    {
        std::string id;
        std::string name;
        JSONValue input;
        std::optional<std::string> toolset; // the toolset the model named with the call
        friend bool operator==(const ToolUse &, const ToolUse &) = default;
    };
    struct ToolResult
    {
        std::string toolUseID;
        std::vector<ToolResultContent> content;
        bool isError = false;
        std::optional<std::string> toolset;
        friend bool operator==(const ToolResult &, const ToolResult &) = default;
    };
    struct Raw
    {
        JSONValue value;
        friend bool operator==(const Raw &, const Raw &) = default;
    };

    std::variant<Text, Image, Thinking, RedactedThinking, ToolUse, ToolResult, Raw> value;

    static ContentBlock text(std::string text,
                             std::optional<JSONValue::Array> citations = std::nullopt)
    {
        return {Text{std::move(text), std::move(citations)}};
    }
    static ContentBlock image(std::string base64, std::string mediaType)
    {
        return {Image{std::move(base64), std::move(mediaType)}};
    }
    static ContentBlock thinking(std::string thinking, std::string signature)
    {
        return {Thinking{std::move(thinking), std::move(signature)}};
    }
    static ContentBlock redactedThinking(std::string data)
    {
        return {RedactedThinking{std::move(data)}};
    }
    static ContentBlock toolUse(std::string id, std::string name, JSONValue input,
                                std::optional<std::string> toolset = std::nullopt)
    {
        return {ToolUse{std::move(id), std::move(name), std::move(input), std::move(toolset)}};
    }
    static ContentBlock toolResult(std::string toolUseID, std::vector<ToolResultContent> content,
                                   bool isError = false,
                                   std::optional<std::string> toolset = std::nullopt)
    {
        return {ToolResult{std::move(toolUseID), std::move(content), isError, std::move(toolset)}};
    }
    static ContentBlock raw(JSONValue value) { return {Raw{std::move(value)}}; }

    // The block for a wire JSON value. Never fails: whatever is not recognised becomes raw.
    // Tool results are never read back from a provider, so "tool_result" objects stay raw too.
    static ContentBlock fromJSON(const JSONValue &json);

    // The block's wire form. Never fails.
    JSONValue json() const;
    // The same wire form written as text: exactly what json() would write, without the copy.
    // Throws JSONError when a number inside (a tool input, a raw block) is NaN or infinite.
    void writeJSON(JSONTextWriter &writer) const;

    Kind kind() const { return static_cast<Kind>(value.index()); }

    // The case's payload, or nullptr when the block is of another case.
    template <typename T> const T *as() const { return std::get_if<T>(&value); }

    // The "type" of the wire form when it is a string; nullopt otherwise.
    std::optional<std::string> rawType() const;
    // The text of a text block; nullopt for every other case.
    std::optional<std::string> textValue() const;

    friend bool operator==(const ContentBlock &, const ContentBlock &) = default;
};

// {"type": "text", "text": ...} for text; exactly the wire form of an image block for an image.
JSONValue wireJSON(const ToolResultContent &item);
// The same written as text.
void writeWireJSON(const ToolResultContent &item, JSONTextWriter &writer);

// A text item becomes a text block without citations, an image item the same image block.
ContentBlock asContentBlock(const ToolResultContent &item);

} // namespace ondrix

template <> struct std::hash<ondrix::ContentBlock>
{
    // Equal blocks have equal wire forms, so hashing the wire form is consistent with ==.
    size_t operator()(const ondrix::ContentBlock &block) const { return block.json().hash(); }
};
