#include "tests/support/ReplyStream.h"

#include <nlohmann/json.hpp>

namespace ondrix::test {

namespace {

using json = nlohmann::json;

std::string event(const std::string &name, const json &data)
{
    return "event: " + name + "\ndata: " + data.dump() + "\n\n";
}

} // namespace

ReplyStream &ReplyStream::text(const std::vector<std::string> &pieces)
{
    Block block;
    block.startAndDeltas.push_back(json{{"type", "text"}, {"text", ""}}.dump());
    for (const std::string &piece : pieces)
        block.startAndDeltas.push_back(json{{"type", "text_delta"}, {"text", piece}}.dump());
    m_blocks.push_back(std::move(block));
    return *this;
}

ReplyStream &ReplyStream::thinking(const std::string &text)
{
    Block block;
    block.startAndDeltas.push_back(
        json{{"type", "thinking"}, {"thinking", ""}, {"signature", ""}}.dump());
    block.startAndDeltas.push_back(json{{"type", "thinking_delta"}, {"thinking", text}}.dump());
    block.startAndDeltas.push_back(json{{"type", "signature_delta"}, {"signature", "sig"}}.dump());
    m_blocks.push_back(std::move(block));
    return *this;
}

ReplyStream &ReplyStream::toolUse(const std::string &id, const std::string &name,
                                  const std::string &inputJSON,
                                  const std::optional<std::string> &toolset)
{
    json start{{"type", "tool_use"}, {"id", id}, {"name", name}, {"input", json::object()}};
    if (toolset)
        start["toolset_name"] = *toolset;
    Block block;
    block.startAndDeltas.push_back(start.dump());
    block.startAndDeltas.push_back(
        json{{"type", "input_json_delta"}, {"partial_json", inputJSON}}.dump());
    m_blocks.push_back(std::move(block));
    return *this;
}

ReplyStream &ReplyStream::serverWebSearch(const std::string &id, const std::string &query)
{
    Block block;
    block.startAndDeltas.push_back(json{
        {"type", "server_tool_use"},
        {"id", id},
        {"name", "web_search"},
        {"input", json::object()}}.dump());
    block.startAndDeltas.push_back(
        json{{"type", "input_json_delta"}, {"partial_json", json{{"query", query}}.dump()}}.dump());
    m_blocks.push_back(std::move(block));
    return *this;
}

ReplyStream &ReplyStream::stop(std::optional<std::string> reason)
{
    m_stopReason = std::move(reason);
    return *this;
}

ReplyStream &ReplyStream::refusal(std::optional<std::string> explanation)
{
    m_refusal = true;
    m_stopReason = "refusal";
    m_refusalExplanation = std::move(explanation);
    return *this;
}

ReplyStream &ReplyStream::usage(int64_t inputTokens, int64_t outputTokens)
{
    m_inputTokens = inputTokens;
    m_outputTokens = outputTokens;
    return *this;
}

std::vector<std::string> ReplyStream::events() const
{
    std::vector<std::string> result;
    result.push_back(
        event("message_start",
              json{{"type", "message_start"},
                   {"message",
                    {{"id", "msg_scripted"},
                     {"type", "message"},
                     {"role", "assistant"},
                     {"model", "claude-opus-5"},
                     {"content", json::array()},
                     {"stop_reason", nullptr},
                     {"usage", {{"input_tokens", m_inputTokens}, {"output_tokens", 1}}}}}}));
    for (size_t index = 0; index < m_blocks.size(); ++index) {
        const Block &block = m_blocks[index];
        for (size_t step = 0; step < block.startAndDeltas.size(); ++step) {
            const json data = json::parse(block.startAndDeltas[step]);
            if (step == 0)
                result.push_back(event("content_block_start", json{{"type", "content_block_start"},
                                                                   {"index", index},
                                                                   {"content_block", data}}));
            else
                result.push_back(event(
                    "content_block_delta",
                    json{{"type", "content_block_delta"}, {"index", index}, {"delta", data}}));
        }
        result.push_back(
            event("content_block_stop", json{{"type", "content_block_stop"}, {"index", index}}));
    }
    json delta{{"stop_reason", m_stopReason ? json(*m_stopReason) : json(nullptr)},
               {"stop_sequence", nullptr}};
    if (m_refusal && m_refusalExplanation)
        delta["stop_details"] = {{"type", "refusal"}, {"explanation", *m_refusalExplanation}};
    result.push_back(event("message_delta", json{{"type", "message_delta"},
                                                 {"delta", delta},
                                                 {"usage", {{"output_tokens", m_outputTokens}}}}));
    result.push_back(event("message_stop", json{{"type", "message_stop"}}));
    return result;
}

std::string ReplyStream::sse() const
{
    std::string text;
    for (const std::string &part : events())
        text += part;
    return text;
}

ScriptedReply ReplyStream::heldAt(const std::shared_ptr<Pause> &pause,
                                  std::size_t eventsFirst) const
{
    const std::vector<std::string> all = events();
    ScriptedReply reply = ScriptedReply::streamed().header("content-type", "text/event-stream");
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (i == eventsFirst)
            reply.pause(pause);
        reply.write(all[i]);
    }
    return reply;
}

} // namespace ondrix::test
