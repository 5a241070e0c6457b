#include "OndrixCore/Anthropic/MessageAccumulator.h"

#include "OndrixCore/Foundation/Text.h"

namespace ondrix {

namespace {

std::string stringOrEmpty(const JSONValue &object, std::string_view key)
{
    return object.string(key).value_or(std::string());
}

} // namespace

std::vector<StreamDelta> MessageAccumulator::apply(const JSONValue &event)
{
    const std::optional<std::string> type = event.string("type");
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
        const Partial partial = std::move(open->second);
        m_partials.erase(open);
        ContentBlock block = finish(partial, m_invalid);
        m_finished.insert_or_assign(*index, block);
        return {StreamDelta::blockCompleted(std::move(block))};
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
    const std::optional<std::string> type = block.string("type");
    if (type == "text") {
        PartialText partial{stringOrEmpty(block, "text"), {}};
        if (const JSONValue *citations = block.find("citations")) {
            if (const JSONValue::Array *array = citations->arrayPointer())
                partial.citations = *array;
        }
        std::string start = partial.text;
        m_partials.insert_or_assign(index, std::move(partial));
        if (start.empty())
            return {};
        return {StreamDelta::text(std::move(start))};
    }
    if (type == "thinking") {
        m_partials.insert_or_assign(index, PartialThinking{stringOrEmpty(block, "thinking"),
                                                           stringOrEmpty(block, "signature")});
    } else if (type == "redacted_thinking") {
        m_partials.insert_or_assign(index, PartialRedacted{stringOrEmpty(block, "data")});
    } else if (type == "tool_use") {
        m_partials.insert_or_assign(index, PartialToolUse{stringOrEmpty(block, "id"),
                                                          stringOrEmpty(block, "name"),
                                                          {},
                                                          block.string("toolset_name")});
    } else {
        m_partials.insert_or_assign(index, PartialRaw{block, {}});
    }
    return {};
}

std::vector<StreamDelta> MessageAccumulator::applyDelta(int64_t index, const JSONValue &delta)
{
    auto open = m_partials.find(index);
    if (open == m_partials.end())
        return {};
    const std::optional<std::string> type = delta.string("type");
    if (!type)
        return {};
    Partial &partial = open->second;

    if (auto *text = std::get_if<PartialText>(&partial)) {
        if (*type == "text_delta") {
            std::string piece = stringOrEmpty(delta, "text");
            text->text += piece;
            if (piece.empty())
                return {};
            return {StreamDelta::text(std::move(piece))};
        }
        if (*type == "citations_delta") {
            if (const JSONValue *citation = delta.find("citation"))
                text->citations.push_back(*citation);
        }
        return {};
    }
    if (auto *thinking = std::get_if<PartialThinking>(&partial)) {
        if (*type == "thinking_delta") {
            std::string piece = stringOrEmpty(delta, "thinking");
            thinking->thinking += piece;
            if (piece.empty())
                return {};
            return {StreamDelta::thinking(std::move(piece))};
        }
        if (*type == "signature_delta")
            thinking->signature += stringOrEmpty(delta, "signature");
        return {};
    }
    if (*type == "input_json_delta") {
        if (auto *toolUse = std::get_if<PartialToolUse>(&partial))
            toolUse->json += stringOrEmpty(delta, "partial_json");
        else if (auto *raw = std::get_if<PartialRaw>(&partial))
            raw->json += stringOrEmpty(delta, "partial_json");
    }
    return {};
}

ContentBlock MessageAccumulator::finish(const Partial &partial, std::set<std::string> &invalid)
{
    if (const auto *text = std::get_if<PartialText>(&partial)) {
        std::optional<JSONValue::Array> citations;
        if (!text->citations.empty())
            citations = text->citations;
        return ContentBlock::text(text->text, std::move(citations));
    }
    if (const auto *thinking = std::get_if<PartialThinking>(&partial))
        return ContentBlock::thinking(thinking->thinking, thinking->signature);
    if (const auto *redacted = std::get_if<PartialRedacted>(&partial))
        return ContentBlock::redactedThinking(redacted->data);
    if (const auto *toolUse = std::get_if<PartialToolUse>(&partial)) {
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
        return ContentBlock::toolUse(toolUse->id, toolUse->name, std::move(input),
                                     toolUse->toolset);
    }
    const auto &raw = std::get<PartialRaw>(partial);
    JSONValue block = raw.start;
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

AssembledMessage MessageAccumulator::message() const
{
    std::map<int64_t, ContentBlock> blocks = m_finished;
    std::set<std::string> invalid = m_invalid;
    for (const auto &[index, partial] : m_partials)
        blocks.insert_or_assign(index, finish(partial, invalid));

    AssembledMessage result;
    result.id = m_id;
    result.model = m_model;
    result.content.reserve(blocks.size());
    for (auto &[index, block] : blocks)
        result.content.push_back(std::move(block));
    result.stopReason = m_stopReason;
    result.usage = m_usage;
    result.invalidToolInputIDs = std::move(invalid);
    result.refusalExplanation = m_refusal;
    return result;
}

} // namespace ondrix
