#pragma once
// Assembles a streamed reply of the messages protocol from its decoded event objects, reporting
// what the user should see as it arrives. Plain values: one accumulator belongs to one reply and
// is used by the one thread that reads that reply's stream.

#include "OndrixCore/Anthropic/ContentBlock.h"
#include "OndrixCore/Foundation/Error.h"
#include "OndrixCore/Foundation/JSONDocument.h"
#include "OndrixCore/Foundation/JSONValue.h"
#include "OndrixCore/Values/Usage.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace ondrix {

// What to show at once: a piece of reply text, a piece of visible thinking, or a block that
// has just been closed.
struct StreamDelta
{
    enum class Kind { text, thinking, blockCompleted };

    Kind kind = Kind::text;
    std::string piece;  // kinds text and thinking
    ContentBlock block; // kind blockCompleted

    static StreamDelta text(std::string piece) { return {Kind::text, std::move(piece), {}}; }
    static StreamDelta thinking(std::string piece)
    {
        return {Kind::thinking, std::move(piece), {}};
    }
    static StreamDelta blockCompleted(ContentBlock block)
    {
        return {Kind::blockCompleted, {}, std::move(block)};
    }

    friend bool operator==(const StreamDelta &, const StreamDelta &) = default;
};

struct AssembledMessage
{
    std::string id;
    std::string model;
    std::vector<ContentBlock> content; // in ascending block index
    std::optional<std::string> stopReason;
    Usage usage;
    std::set<std::string> invalidToolInputIDs; // tool calls whose input was not a JSON object
    std::optional<std::string> refusalExplanation;

    friend bool operator==(const AssembledMessage &, const AssembledMessage &) = default;
};

class MessageAccumulator final
{
public:
    // An in-stream error event. Callers show it as the type, ": " and the message.
    class StreamError final : public Error
    {
    public:
        StreamError(std::string type, std::string message)
            : Error(type + ": " + message), type(std::move(type)), message(std::move(message))
        {}

        // apiError(type:message:)
        std::string type;
        std::string message;

        friend bool operator==(const StreamError &a, const StreamError &b)
        {
            return a.type == b.type && a.message == b.message;
        }
    };

    // Applies one event object and returns the deltas to show, in order (usually none or one).
    // Malformed events are dropped. Throws StreamError on an error event, leaving the
    // accumulator as it was.
    std::vector<StreamDelta> apply(const JSONValue &event);
    // The same for an event read in place from its parsed text: exactly apply(event.value()),
    // without building the value for the deltas of open blocks.
    std::vector<StreamDelta> apply(const JSONDocument::Value &event);
    // The same for a text delta given as its parts: exactly apply() of the event
    // {"type": "content_block_delta", "index": index, "delta": {"type": "text_delta",
    // "text": text}}.
    std::vector<StreamDelta> applyTextDelta(int64_t index, std::string_view text);

    // The reply as far as it has arrived: open blocks are finished on a copy, so reading
    // mid-stream changes nothing.
    AssembledMessage message() const &;
    // The same, for an accumulator that is done with: its blocks move into the result rather
    // than being copied (std::move(accumulator).message()).
    AssembledMessage message() &&;

    const std::string &id() const { return m_id; }
    const std::string &model() const { return m_model; }
    const std::optional<std::string> &stopReason() const { return m_stopReason; }
    const Usage &usage() const { return m_usage; }

private:
    struct PartialText
    {
        std::string text;
        JSONValue::Array citations;
    };
    struct PartialThinking
    {
        std::string thinking;
        std::string signature;
    };
    struct PartialRedacted
    {
        std::string data;
    };
    struct PartialToolUse
    {
        std::string id;
        std::string name;
        std::string json; // the input JSON text received so far
        std::optional<std::string> toolset;
    };
    struct PartialRaw
    {
        JSONValue start; // the block's start object
        std::string json;
    };
    using Partial =
        std::variant<PartialText, PartialThinking, PartialRedacted, PartialToolUse, PartialRaw>;

    static ContentBlock finish(Partial &&partial, std::set<std::string> &invalid);
    void mergeUsage(const JSONValue &usage);
    std::vector<StreamDelta> startBlock(int64_t index, const JSONValue &block);
    template <typename Value>
    std::vector<StreamDelta> applyDelta(int64_t index, const Value &delta);

    std::map<int64_t, Partial> m_partials;
    std::map<int64_t, ContentBlock> m_finished;
    std::set<std::string> m_invalid;
    std::string m_id;
    std::string m_model;
    std::optional<std::string> m_stopReason;
    Usage m_usage;
    std::optional<std::string> m_refusal;
};

} // namespace ondrix
