#include "OndrixCore/Anthropic/MessageAccumulator.h"

#include "OndrixCore/Foundation/Text.h"

namespace ondrix {

namespace {

std::string stringOrEmpty(const JSONValue &object, std::string_view key)
{
    return object.string(key).value_or(std::string());
}

// One delta in a vector of its own, moved there (a braced list would copy it).
std::vector<StreamDelta> single(StreamDelta delta)
{
    std::vector<StreamDelta> deltas;
    deltas.push_back(std::move(delta));
    return deltas;
}

// The member's string without a copy; nullptr when it is missing or of another kind.
const std::string *stringMember(const JSONValue &object, std::string_view key)
{
    const JSONValue *member = object.find(key);
    return member ? member->stringPointer() : nullptr;
}

} // namespace

std::vector<StreamDelta> MessageAccumulator::apply(const JSONValue &event)
{
    // Every event passes here, thousands in a long reply: the type and the pieces are read in
    // place, and only what is kept or handed on is copied.
    const std::string *type = stringMember(event, "type");
    if (!type)
        return {};

    if (*type == "message_start") {
        const JSONValue *message = event.find("message");
        m_id = message ? stringOrEmpty(*message, "id") : std::string();
        m_model = message ? stringOrEmpty(*message, "model") : std::string();
        if (message) {
            if (const JSONValue *usage = message->find("usage"))
                mergeUsage(*usage);
        }
        return {};
    }
    if (*type == "content_block_start") {
        const std::optional<int64_t> index = event.integer("index");
        const JSONValue *block = event.find("content_block");
        if (!index || !block)
            return {};
        return startBlock(*index, *block);
    }
    if (*type == "content_block_delta") {
        const std::optional<int64_t> index = event.integer("index");
        const JSONValue *delta = event.find("delta");
        if (!index || !delta)
            return {};
        return applyDelta(*index, *delta);
    }
    if (*type == "content_block_stop") {
        const std::optional<int64_t> index = event.integer("index");
        if (!index)
            return {};
        auto open = m_partials.find(*index);
        if (open == m_partials.end())
            return {};
        Partial partial = std::move(open->second);
        m_partials.erase(open);
        // The block keeps what the partial collected, without a copy; the delta gets the one
        // copy the caller needs while the accumulator keeps the block for message().
        auto finished = m_finished.insert_or_assign(*index, finish(std::move(partial), m_invalid));
        return single(StreamDelta::blockCompleted(finished.first->second));
    }
    if (*type == "message_delta") {
        if (const JSONValue *delta = event.find("delta")) {
            if (std::optional<std::string> reason = delta->string("stop_reason"))
                m_stopReason = std::move(reason);
            if (const JSONValue *details = delta->find("stop_details")) {
                if (std::optional<std::string> explanation = details->string("explanation"))
                    m_refusal = std::move(explanation);
            }
        }
        if (const JSONValue *usage = event.find("usage"))
            mergeUsage(*usage);
        return {};
    }
    if (*type == "error") {
        const JSONValue *error = event.find("error");
        std::string errorType = error ? error->string("type").value_or("error") : "error";
        std::string message = error ? error->string("message").value_or("Unknown streaming error")
                                    : "Unknown streaming error";
        throw StreamError(std::move(errorType), std::move(message));
    }
    return {}; // pings, message_stop and kinds this system does not know
}

std::vector<StreamDelta> MessageAccumulator::startBlock(int64_t index, const JSONValue &block)
{
    const std::string *typeText = stringMember(block, "type");
    const std::string_view type = typeText ? std::string_view(*typeText) : std::string_view();
    if (typeText && type == "text") {
        PartialText partial{stringOrEmpty(block, "text"), {}};
        if (const JSONValue *citations = block.find("citations")) {
            if (const JSONValue::Array *array = citations->arrayPointer())
                partial.citations = *array;
        }
        std::string start = partial.text;
        m_partials.insert_or_assign(index, std::move(partial));
        if (start.empty())
            return {};
        return single(StreamDelta::text(std::move(start)));
    }
    if (typeText && type == "thinking") {
        m_partials.insert_or_assign(index, PartialThinking{stringOrEmpty(block, "thinking"),
                                                           stringOrEmpty(block, "signature")});
    } else if (typeText && type == "redacted_thinking") {
        m_partials.insert_or_assign(index, PartialRedacted{stringOrEmpty(block, "data")});
    } else if (typeText && type == "tool_use") {
        m_partials.insert_or_assign(index, PartialToolUse{stringOrEmpty(block, "id"),
                                                          stringOrEmpty(block, "name"),
                                                          {},
                                                          block.string("toolset_name")});
    } else {
        m_partials.insert_or_assign(index, PartialRaw{block, {}});
    }
    return {};
}

namespace {

// What applyDelta() reads of a delta, from a JSONValue or in place from a parsed document.
std::optional<std::string_view> deltaString(const JSONValue &delta, std::string_view key)
{
    if (const std::string *value = stringMember(delta, key))
        return std::string_view(*value);
    return std::nullopt;
}

std::optional<std::string_view> deltaString(const JSONDocument::Value &delta, std::string_view key)
{
    return delta.string(key);
}

// A delta's type and its one text member in a single pass, for the common deltas.
struct DeltaText
{
    std::optional<std::string_view> type;
    std::optional<std::string_view> text;
};

DeltaText deltaText(const JSONValue &delta, std::string_view key)
{
    return {deltaString(delta, "type"), deltaString(delta, key)};
}

DeltaText deltaText(const JSONDocument::Value &delta, std::string_view key)
{
    const std::string_view keys[] = {"type", key};
    std::optional<JSONDocument::Value> found[2];
    delta.findEach(keys, found);
    return {found[0] ? found[0]->stringValue() : std::nullopt,
            found[1] ? found[1]->stringValue() : std::nullopt};
}

std::optional<JSONValue> deltaMember(const JSONValue &delta, std::string_view key)
{
    if (const JSONValue *member = delta.find(key))
        return *member;
    return std::nullopt;
}

std::optional<JSONValue> deltaMember(const JSONDocument::Value &delta, std::string_view key)
{
    if (const std::optional<JSONDocument::Value> member = delta.find(key))
        return member->value();
    return std::nullopt;
}

} // namespace

template <typename Value>
std::vector<StreamDelta> MessageAccumulator::applyDelta(int64_t index, const Value &delta)
{
    auto open = m_partials.find(index);
    if (open == m_partials.end())
        return {};
    // The type and the text of a text delta, the most common kind, are read together.
    const bool textBlock = std::holds_alternative<PartialText>(open->second);
    const DeltaText read = deltaText(delta, textBlock ? "text" : "thinking");
    const std::optional<std::string_view> type = read.type;
    if (!type)
        return {};
    Partial &partial = open->second;
    const auto piece = [&](std::string_view key) {
        return deltaString(delta, key).value_or(std::string_view());
    };

    if (auto *text = std::get_if<PartialText>(&partial)) {
        if (*type == "text_delta") {
            const std::string_view added = read.text.value_or("");
            if (added.empty())
                return {};
            text->text += added;
            return single(StreamDelta::text(std::string(added)));
        }
        if (*type == "citations_delta") {
            if (std::optional<JSONValue> citation = deltaMember(delta, "citation"))
                text->citations.push_back(std::move(*citation));
        }
        return {};
    }
    if (auto *thinking = std::get_if<PartialThinking>(&partial)) {
        if (*type == "thinking_delta") {
            const std::string_view added = read.text.value_or("");
            if (added.empty())
                return {};
            thinking->thinking += added;
            return single(StreamDelta::thinking(std::string(added)));
        }
        if (*type == "signature_delta")
            thinking->signature += piece("signature");
        return {};
    }
    if (*type == "input_json_delta") {
        if (auto *toolUse = std::get_if<PartialToolUse>(&partial))
            toolUse->json += piece("partial_json");
        else if (auto *raw = std::get_if<PartialRaw>(&partial))
            raw->json += piece("partial_json");
    }
    return {};
}

std::vector<StreamDelta> MessageAccumulator::applyTextDelta(int64_t index, std::string_view text)
{
    // Only an open text block takes a text delta; to every other block it is nothing.
    auto open = m_partials.find(index);
    if (open == m_partials.end())
        return {};
    auto *partial = std::get_if<PartialText>(&open->second);
    if (!partial || text.empty())
        return {};
    partial->text += text;
    return single(StreamDelta::text(std::string(text)));
}

std::vector<StreamDelta> MessageAccumulator::apply(const JSONDocument::Value &event)
{
    // The deltas of open blocks are nearly every event of a reply: they are read in place, the
    // three members in one pass. Every other event goes through its JSONValue, which is rare
    // enough not to matter.
    static constexpr std::string_view kKeys[] = {"type", "index", "delta"};
    std::optional<JSONDocument::Value> members[3];
    event.findEach(kKeys, members);
    const std::optional<std::string_view> type =
        members[0] ? members[0]->stringValue() : std::nullopt;
    if (type == "content_block_delta") {
        const std::optional<int64_t> index = members[1] ? members[1]->intValue() : std::nullopt;
        if (!index || !members[2])
            return {};
        return applyDelta(*index, *members[2]);
    }
    if (!type)
        return {};
    return apply(event.value());
}

ContentBlock MessageAccumulator::finish(Partial &&partial, std::set<std::string> &invalid)
{
    if (auto *text = std::get_if<PartialText>(&partial)) {
        std::optional<JSONValue::Array> citations;
        if (!text->citations.empty())
            citations = std::move(text->citations);
        return ContentBlock::text(std::move(text->text), std::move(citations));
    }
    if (auto *thinking = std::get_if<PartialThinking>(&partial))
        return ContentBlock::thinking(std::move(thinking->thinking),
                                      std::move(thinking->signature));
    if (auto *redacted = std::get_if<PartialRedacted>(&partial))
        return ContentBlock::redactedThinking(std::move(redacted->data));
    if (auto *toolUse = std::get_if<PartialToolUse>(&partial)) {
        JSONValue input = JSONValue::Object{};
        const std::string text = trimmingWhitespaceAndNewlines(toolUse->json);
        if (!text.empty()) {
            try {
                JSONValue parsed = JSONValue::parse(text);
                if (parsed.kind() == JSONValue::Kind::object)
                    input = std::move(parsed);
                else
                    invalid.insert(toolUse->id);
            } catch (const JSONError &) {
                invalid.insert(toolUse->id);
            }
        }
        return ContentBlock::toolUse(std::move(toolUse->id), std::move(toolUse->name),
                                     std::move(input), std::move(toolUse->toolset));
    }
    auto &raw = std::get<PartialRaw>(partial);
    JSONValue block = std::move(raw.start);
    if (!raw.json.empty() && block.kind() == JSONValue::Kind::object) {
        try {
            block.set("input", JSONValue::parse(raw.json));
        } catch (const JSONError &) {
            // Unparsable input leaves the block as it started.
        }
    }
    return ContentBlock::raw(std::move(block));
}

void MessageAccumulator::mergeUsage(const JSONValue &usage)
{
    // Each count present replaces the one before; a count that is not a finite number within
    // the 64-bit range is left unchanged.
    struct Field
    {
        const char *key;
        int64_t Usage::*counter;
    };
    static constexpr Field kFields[] = {
        {"input_tokens", &Usage::inputTokens},
        {"output_tokens", &Usage::outputTokens},
        {"cache_read_input_tokens", &Usage::cacheReadInputTokens},
        {"cache_creation_input_tokens", &Usage::cacheCreationInputTokens},
    };
    for (const Field &field : kFields) {
        if (std::optional<int64_t> value = usage.integer(field.key))
            m_usage.*field.counter = *value;
    }
}

AssembledMessage MessageAccumulator::message() const &
{
    // Each block is copied once, straight into the result: finished blocks as they are, open
    // ones finished from a copy of what they collected.
    AssembledMessage result;
    result.id = m_id;
    result.model = m_model;
    result.invalidToolInputIDs = m_invalid;
    result.content.reserve(m_finished.size() + m_partials.size());
    auto finished = m_finished.begin();
    auto open = m_partials.begin();
    while (finished != m_finished.end() || open != m_partials.end()) {
        // An open block replaces a finished one of the same index.
        if (open != m_partials.end() &&
            (finished == m_finished.end() || open->first <= finished->first)) {
            if (finished != m_finished.end() && finished->first == open->first)
                ++finished;
            result.content.push_back(finish(Partial(open->second), result.invalidToolInputIDs));
            ++open;
        } else {
            result.content.push_back(finished->second);
            ++finished;
        }
    }
    result.stopReason = m_stopReason;
    result.usage = m_usage;
    result.refusalExplanation = m_refusal;
    return result;
}

AssembledMessage MessageAccumulator::message() &&
{
    for (auto &[index, partial] : m_partials)
        m_finished.insert_or_assign(index, finish(std::move(partial), m_invalid));
    m_partials.clear();

    AssembledMessage result;
    result.id = std::move(m_id);
    result.model = std::move(m_model);
    result.content.reserve(m_finished.size());
    for (auto &[index, block] : m_finished)
        result.content.push_back(std::move(block));
    m_finished.clear();
    result.stopReason = std::move(m_stopReason);
    result.usage = m_usage;
    result.invalidToolInputIDs = std::move(m_invalid);
    result.refusalExplanation = std::move(m_refusal);
    return result;
}

} // namespace ondrix
