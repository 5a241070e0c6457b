/*
 * Runs the same reply bodies through both next() overloads of MessageEventStream and requires
 * equal results. readEvents() takes event objects and applies them itself, while readAssembled()
 * lets the stream apply them to the accumulator in place. Each reader boils a reply down to a
 * Reading, so that deltas, final message and error are compared together. Bodies come from
 * fixtures or are built with sse(), and linesOf() queues them whole before the reading starts, so
 * no network or second thread is involved. Since equality alone would miss a mistake common to
 * both readers, the edge cases are also checked against literal values.
 */
#include "OndrixCore/Anthropic/MessageEventStream.h"
#include "tests/support/Fixtures.h"

#include <gtest/gtest.h>

using namespace ondrix;

namespace {

// A body as the transport hands it over: its lines, the last one even without LF, then the end.
LineChannel linesOf(const std::string &body)
{
    LineChannel lines;
    size_t start = 0;
    while (start < body.size()) {
        const size_t end = body.find('\n', start);
        if (end == std::string::npos) {
            lines.push(body.substr(start));
            break;
        }
        // The LF is dropped but an empty line is still pushed: "data: x\n\n" gives "data: x" and
        // then "". That empty line is what completes a server-sent event, so it must not be
        // skipped.
        lines.push(body.substr(start, end - start));
        start = end + 1;
    }
    // The end has to be marked, because step() flushes the parser and tells a complete reply from
    // a cut one only when nextLine() reports it.
    lines.finish();
    return lines;
}

// Each string becomes one event, closed by its blank line. A string must hold no line break, as
// the part after it would lack the "data: " prefix.
std::string sse(const std::vector<std::string> &data)
{
    std::string body;
    for (const std::string &each : data)
        body += "data: " + each + "\n\n";
    return body;
}

// Chooses the factory and with it the handler under test: handleMessages() without a translator,
// handleChunk() with one.
enum class Road { messages, chat };

// Builds a new stream on each call. A stream is move-only and used up by reading, so the two
// readers cannot share one.
MessageEventStream streamOf(Road road, const std::string &body)
{
    if (road == Road::messages)
        return MessageEventStream::messages(linesOf(body));
    return MessageEventStream::chatCompletions(linesOf(body),
                                               OpenAICompat::StreamTranslator("gpt-5"), "OpenAI");
}

// Everything a reader learns from a reply: the deltas in order, then the assembled reply or
// the error that ended the reading.
struct Reading
{
    // Deltas read before a failure stay here, so two readings are equal only if both readers got
    // equally far before the error.
    std::vector<StreamDelta> deltas;
    // Set only after next() has returned nullopt; a reading that ended with an error leaves it
    // empty.
    std::optional<AssembledMessage> message;
    std::string error;

    friend bool operator==(const Reading &, const Reading &) = default;
};

// An error event and a failure of the stream get different wording, so one cannot pass for the
// other: type "overloaded_error" with message "Busy" gives "event error overloaded_error: Busy".
// An exception of another type leaves this function and fails the test.
std::string describe(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const MessageAccumulator::StreamError &error) {
        return "event error " + error.type + ": " + error.message;
    } catch (const Error &error) {
        return error.description();
    }
}

// As event objects, each applied to an accumulator.
Reading readEvents(MessageEventStream stream)
{
    Reading reading;
    MessageAccumulator accumulator;
    try {
        // Without an accumulator the stream queues event objects in m_ready. An error event
        // therefore comes back as an ordinary event here, and it is accumulator.apply() that
        // throws.
        while (std::optional<JSONValue> event = stream.next()) {
            for (StreamDelta &delta : accumulator.apply(*event))
                reading.deltas.push_back(std::move(delta));
        }
        reading.message = accumulator.message();
    } catch (...) {
        reading.error = describe(std::current_exception());
    }
    return reading;
}

// Applied in place by the stream.
Reading readAssembled(MessageEventStream stream)
{
    Reading reading;
    MessageAccumulator accumulator;
    try {
        // An event without deltas gives an empty vector, which still counts as a result and keeps
        // the loop going; only nullopt ends it.
        while (std::optional<std::vector<StreamDelta>> deltas = stream.next(accumulator)) {
            for (StreamDelta &delta : *deltas)
                reading.deltas.push_back(std::move(delta));
        }
        // The copy must be taken first, because the call on the moved accumulator may take its
        // contents. The comparison then shows that both forms of message() give the same reply.
        const AssembledMessage copied = accumulator.message();
        reading.message = std::move(accumulator).message();
        EXPECT_EQ(copied, *reading.message) << "message() of a spent accumulator differs";
    } catch (...) {
        reading.error = describe(std::current_exception());
    }
    return reading;
}

// Keeps the pieces apart instead of joining them, so a test also sees how the text was split and
// that no empty piece was reported.
std::vector<std::string> texts(const Reading &reading)
{
    std::vector<std::string> pieces;
    for (const StreamDelta &delta : reading.deltas) {
        if (delta.kind == StreamDelta::Kind::text)
            pieces.push_back(delta.piece);
    }
    return pieces;
}

const std::string kStart =
    R"({"type":"message_start","message":{"id":"m1","model":"claude-opus-5","usage":{"input_tokens":3}}})";
const std::string kStop = R"({"type":"message_stop"})";

// Both arguments are pasted in as raw JSON, which lets a case pass an index such as 0.9, 1e300 or
// a quoted "0".
std::string delta(const std::string &index, const std::string &body)
{
    return R"({"type":"content_block_delta","index":)" + index + R"(,"delta":)" + body + "}";
}

} // namespace

TEST(MessageEventStream, AppliesInPlaceExactlyWhatTheEventObjectsGive)
{
    struct Case
    {
        const char *name;
        Road road;
        std::string body;
    };
    std::vector<Case> cases;
    for (const char *fixture :
         {"messages/text_with_citations.sse", "messages/thinking_then_text.sse",
          "messages/tool_use.sse", "messages/tool_use_invalid_input.sse",
          "messages/server_web_search.sse", "messages/refusal.sse",
          "messages/overloaded_error.sse"})
        cases.push_back({fixture, Road::messages, test::loadFixture(fixture)});

    // Block 0 is text, 1 thinking, 2 tool_use and 3 server_tool_use. Deltas that must be ignored
    // stand between ones that count, so a piece accepted by mistake would show up in the final
    // text. Block 3 gets no content_block_stop, yet its input is expected in the result.
    const std::string edgeDeltas = sse({
        kStart,
        R"({"type":"content_block_start","index":0,"content_block":{"type":"text","text":""}})",
        delta("0", R"({"type":"text_delta","text":"Hel"})"),
        delta("0.9", R"({"type":"text_delta","text":"lo"})"),   // an index truncates
        delta("\"0\"", R"({"type":"text_delta","text":"no"})"), // not a number
        delta("1e300", R"({"type":"text_delta","text":"no"})"),
        delta("0", R"({"type":"text_delta","text":""})"),
        delta("0", R"({"type":"text_delta","text":7})"),
        delta("0", R"({"type":"text_delta","text":"a","text":"b"})"), // the last one counts
        delta("0", R"({"text":"no type"})"),
        delta("0", R"("not an object")"),
        delta("0", R"({"type":"thinking_delta","thinking":"wrong block"})"),
        delta("0", R"({"type":"citations_delta","citation":{"cited_text":"c","n":1}})"),
        delta("5", R"({"type":"text_delta","text":"never started"})"),
        // A number beyond 64 bits elsewhere in the event.
        R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"!"},"n":123456789012345678901234567890})",
        R"({"type":"content_block_start","index":1,"content_block":{"type":"thinking","thinking":""}})",
        delta("1", R"({"type":"thinking_delta","thinking":"hmm"})"),
        delta("1", R"({"type":"signature_delta","signature":"s1"})"),
        delta("1", R"({"type":"signature_delta","signature":"s2"})"),
        R"({"type":"content_block_start","index":2,"content_block":{"type":"tool_use","id":"t1","name":"bash"}})",
        delta("2", R"({"type":"input_json_delta","partial_json":"{\"a\":"})"),
        delta("2", R"({"type":"input_json_delta","partial_json":"1}"})"),
        R"({"type":"content_block_start","index":3,"content_block":{"type":"server_tool_use","id":"s1"}})",
        delta("3", R"({"type":"input_json_delta","partial_json":"[1,2]"})"),
        R"({"type":"content_block_stop","index":0})",
        R"({"type":"content_block_stop","index":1})",
        R"({"type":"content_block_stop","index":2})",
        R"([1,2])",
        R"("a string")",
        R"({"type":"message_delta","delta":{"stop_reason":"tool_use"},"usage":{"output_tokens":9}})",
        kStop,
    });
    cases.push_back({"edge cases of deltas", Road::messages, edgeDeltas});
    // Both readers stop at the error event, one in its own apply() and the other inside next(),
    // and must have kept "Let". The message_stop behind it is not reached.
    cases.push_back(
        {"an error event after a delta", Road::messages,
         sse({kStart, R"({"type":"content_block_start","index":0,"content_block":{"type":"text"}})",
              delta("0", R"({"type":"text_delta","text":"Let"})"),
              R"({"type":"error","error":{"type":"overloaded_error","message":"Busy"}})", kStop})});
    // The last event is cut off within its JSON, so parsing fails and fail() ends the stream after
    // the delta "a" was handed out.
    cases.push_back(
        {"malformed data", Road::messages,
         sse({kStart, R"({"type":"content_block_start","index":0,"content_block":{"type":"text"}})",
              delta("0", R"({"type":"text_delta","text":"a"})"),
              R"({"type":"content_block_delta",)"})});
    // Each event is whole but message_stop is missing, so the end of the lines must give the
    // incomplete error rather than a message with the text "a".
    cases.push_back(
        {"a body cut before its end", Road::messages,
         sse({kStart, R"({"type":"content_block_start","index":0,"content_block":{"type":"text"}})",
              delta("0", R"({"type":"text_delta","text":"a"})")})});
    // The tab and spaces around the first event must be trimmed, and [DONE] and empty data
    // skipped. The last line has no LF and no blank line after it, so message_stop arrives only
    // through flushInPlace(); without that the reply would count as cut.
    cases.push_back({"padding, [DONE] and a last event without its blank line", Road::messages,
                     "data: \t" + kStart + " \n\ndata: [DONE]\n\ndata:\n\ndata: " + kStop});

    // Leaves the first choice open; each use adds its members and closes the choice, the array and
    // the chunk with "}]}".
    const std::string head = R"({"id":"c1","model":"gpt-5","choices":[{"index":0,)";
    // The usage chunk follows the finish reason, so a finish reason must not end the reading.
    // [DONE] does, and the chunk after it must have no effect.
    cases.push_back(
        {"chat text and usage", Road::chat,
         sse({head + R"("delta":{"role":"assistant","content":""}}]})",
              head + R"("delta":{"content":"Hel"}}]})",
              head + R"("delta":{"content":"lo"},"finish_reason":null}]})",
              head + R"("delta":{},"finish_reason":"stop"}]})",
              R"({"id":"c1","choices":[],"usage":{"prompt_tokens":4,"completion_tokens":2}})",
              "[DONE]", R"({"after":"done"})"})});
    // The arguments arrive as {"c": and 1}, which are valid JSON only once joined. The second
    // piece has no id and belongs to call_1 by its index 0 alone.
    cases.push_back(
        {"chat tool calls", Road::chat,
         sse({head + R"("delta":{"content":"Let me look."}}]})",
              head +
                  R"("delta":{"tool_calls":[{"index":0,"id":"call_1","function":{"name":"bash","arguments":"{\"c\":"}}]}}]})",
              head + R"("delta":{"tool_calls":[{"index":0,"function":{"arguments":"1}"}}]}}]})",
              head + R"("delta":{},"finish_reason":"tool_calls"}]})", "[DONE]"})});
    // handleChunk() puts the provider's name before the message, here "OpenAI: Rate limit".
    cases.push_back(
        {"chat error chunk", Road::chat,
         sse({head + R"("delta":{"content":"a"}}]})", R"({"error":{"message":"Rate limit"}})"})});
    cases.push_back({"chat malformed chunk", Road::chat,
                     sse({head + R"("delta":{"content":"a"}}]})", "{nope"})});

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Reading events = readEvents(streamOf(c.road, c.body));
        const Reading assembled = readAssembled(streamOf(c.road, c.body));
        // EXPECT rather than ASSERT, so one differing case does not hide those after it; the trace
        // names the case.
        EXPECT_EQ(assembled, events);
    }

    // What the edge cases come to, so both readers cannot be wrong the same way.
    const Reading edges = readAssembled(streamOf(Road::messages, edgeDeltas));
    // The empty text, the number 7 and the deltas with unusable indexes leave no piece. "b" comes
    // from the delta with two "text" members.
    EXPECT_EQ(texts(edges), (std::vector<std::string>{"Hel", "lo", "b", "!"}));
    ASSERT_TRUE(edges.message);
    const auto &content = edges.message->content;
    // ASSERT, because the indexing below needs all four blocks to exist.
    ASSERT_EQ(content.size(), 4u);
    // "Hel", "lo", "b" and "!" joined, with the citation attached to the block instead of adding
    // to its text.
    EXPECT_EQ(content[0], ContentBlock::text("Hellob!", JSONValue::Array{JSONValue::parse(
                                                            R"({"cited_text":"c","n":1})")}));
    // The two signature deltas are joined in order, not replaced by the later one.
    EXPECT_EQ(content[1], ContentBlock::thinking("hmm", "s1s2"));
    EXPECT_EQ(content[2], ContentBlock::toolUse("t1", "bash", JSONValue::object({{"a", 1}})));
    // This block is kept as raw JSON, and its input may be something other than an object, here an
    // array put together from the streamed text.
    EXPECT_EQ(content[3].as<ContentBlock::Raw>()->value.find("input")->jsonString(), "[1,2]");
}
