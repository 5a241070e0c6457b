#pragma once
// Builds the server-sent-event text of one streamed model reply in the messages protocol, for
// the fake model server to play back: text, thinking, tool calls (also with input that is not
// valid JSON), a server-side web search, the stop reason (or none), a refusal explanation and
// the usage. A plain value; build it on one thread.
//
//   server.enqueueStream(ReplyStream().text("Looking").toolUse("t1", "bash", R"({"c":1})")
//                            .stop("tool_use").sse());

#include "tests/support/ScriptedHTTPServer.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ondrix::test {

class ReplyStream final
{
public:
    // A text block streamed as the given pieces, one delta each.
    ReplyStream &text(const std::vector<std::string> &pieces);
    ReplyStream &text(const std::string &text) { return this->text(std::vector{text}); }
    // A thinking block with one delta and a signature.
    ReplyStream &thinking(const std::string &text);
    // A tool call whose input JSON text arrives as one delta; `inputJSON` need not be valid.
    ReplyStream &toolUse(const std::string &id, const std::string &name,
                         const std::string &inputJSON,
                         const std::optional<std::string> &toolset = std::nullopt);
    // A server-side web search call with this query.
    ReplyStream &serverWebSearch(const std::string &id, const std::string &query);
    // The stop reason; nullopt sends none.
    ReplyStream &stop(std::optional<std::string> reason);
    // Marks the reply a refusal with an optional explanation (stop reason "refusal").
    ReplyStream &refusal(std::optional<std::string> explanation);
    ReplyStream &usage(int64_t inputTokens, int64_t outputTokens);

    // The events, each ending with its blank line, message_start first and message_stop last.
    std::vector<std::string> events() const;
    // All events as one text.
    std::string sse() const;
    // The events as a streamed reply that holds before event number `eventsFirst` until `pause`
    // is released: 0 holds before anything is said, 3 after message_start, the first block's
    // start and its first delta.
    ScriptedReply heldAt(const std::shared_ptr<Pause> &pause, std::size_t eventsFirst) const;

private:
    struct Block
    {
        std::vector<std::string> startAndDeltas; // data objects as JSON text, start first
    };

    std::vector<Block> m_blocks;
    std::optional<std::string> m_stopReason = std::string("end_turn");
    std::optional<std::string> m_refusalExplanation;
    bool m_refusal = false;
    int64_t m_inputTokens = 10;
    int64_t m_outputTokens = 5;
};

} // namespace ondrix::test
