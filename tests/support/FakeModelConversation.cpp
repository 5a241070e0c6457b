/*
 * Plays a fixed two-step conversation with a model. A messages request normally gets thinking,
 * text and a call of the recall tool; once the client sends back the tool's result, the closing
 * text follows. The step is read from the request body alone and no state is kept, so the same
 * request gets the same answer however often it comes.
 */
#include "tests/support/FakeModelConversation.h"

#include "tests/support/FakeModelServers.h"
#include "tests/support/ReplyStream.h"

#include <nlohmann/json.hpp>

namespace ondrix::test {

namespace {

using json = nlohmann::json;

// Whether the newest message of a messages request holds a tool result.
bool endsWithToolResult(const std::string &body)
{
    // With exceptions turned off, malformed JSON yields a discarded value, which fails the
    // is_object() test and so counts as no tool result.
    const json request = json::parse(body, nullptr, false);
    if (!request.is_object() || !request.contains("messages") || !request["messages"].is_array() ||
        request["messages"].empty())
        return false;
    const json &content = request["messages"].back()["content"];
    // Content may also be a plain string, as in a simple user message; that holds no blocks.
    if (!content.is_array())
        return false;
    for (const json &block : content) {
        // value() throws on anything but an object, so is_object() has to come first.
        if (block.is_object() && block.value("type", "") == "tool_result")
            return true;
    }
    return false;
}

ScriptedReply stream(const ReplyStream &reply)
{
    return eventStreamReply(reply.sse());
}

} // namespace

ScriptedReply FakeModelConversation::reply(const ReceivedRequest &request)
{
    if (request.method == "GET" && request.path == "/v1/models")
        return ScriptedReply::whole(
            200, R"({"data":[{"id":"claude-opus-5","display_name":"Claude Opus 5"}]})",
            "application/json");
    if (request.method != "POST" || request.path != "/v1/messages")
        return ScriptedReply::whole(404, "not found", "text/plain");
    // Only the newest message decides: a later plain question starts again with the tool call,
    // even with older results in the history.
    if (endsWithToolResult(request.body))
        return stream(ReplyStream().text(std::vector<std::string>{
            "Nothing saved about coffee yet. ", "Tell me your **favourite** and I'll ",
            "remember it:\n\n| Drink | Size |\n|---|---|\n| Flat white | Small |\n"}));
    // The "tool_use" stop reason is what tells a Messages API client to run the tool and send its
    // result.
    return stream(ReplyStream()
                      .thinking("The user wants an answer; checking what I remember first.")
                      .text(std::vector<std::string>{
                          "## Hello\n\nHere is what I can do:\n\n",
                          "- answer questions\n- use **tools** on your desktop\n",
                          "- remember things, like `your coffee`\n\nLet me check my notes."})
                      .toolUse("toolu_recall", "recall", R"({"query":"coffee"})")
                      .stop("tool_use"));
}

} // namespace ondrix::test
