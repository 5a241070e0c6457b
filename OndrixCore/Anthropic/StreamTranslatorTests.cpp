/*
 * Feeds chat completion chunks to the translator and checks the message events that come out,
 * either one by one against literal JSON or as the message a MessageAccumulator builds from them.
 * Chunk text goes through parse(), then apply() in stream order, then finishStream() for the
 * closing events; translate() runs that path and assemble() turns its events into a message. A
 * translator carries state from chunk to chunk (the open block, the calls seen, the stop reason
 * and the counts), so each stream has one of its own and the order of chunks matters. The last
 * test compares two translators, one reading parsed values and one reading a reused document.
 */
#include "OndrixCore/Anthropic/MessageAccumulator.h"
#include "OndrixCore/Anthropic/OpenAICompat.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace ondrix {
namespace {

using OpenAICompat::StreamTranslator;

JSONValue parse(const std::string &text)
{
    return JSONValue::parse(text);
}

// Every event the translator gives for `chunks`, then its closing events.
std::vector<JSONValue> translate(const std::vector<std::string> &chunks,
                                 const std::string &model = "gpt-5")
{
    // One translator serves the whole list: block indexes, the finish reason and the usage of
    // earlier chunks decide what later ones give.
    StreamTranslator translator(model);
    std::vector<JSONValue> events;
    for (const std::string &chunk : chunks) {
        for (JSONValue &event : translator.apply(parse(chunk)))
            events.push_back(std::move(event));
    }
    // Must follow the last chunk, because the stop reason and the counts are settled only then.
    // For an empty list this call gives message_start too.
    for (JSONValue &event : translator.finishStream())
        events.push_back(std::move(event));
    return events;
}

AssembledMessage assemble(const std::vector<JSONValue> &events)
{
    // A fresh accumulator for each call, so blocks of one stream cannot leak into the message of
    // another.
    MessageAccumulator accumulator;
    for (const JSONValue &event : events)
        accumulator.apply(event);
    return accumulator.message();
}

// Both arguments are pasted into the JSON without escaping, so they must hold no quotes or
// backslashes. The counts are zero here even for streams that report usage; those numbers arrive
// with messageEnd().
std::string messageStart(const std::string &id, const std::string &model)
{
    return R"({"type":"message_start","message":{"id":")" + id +
           R"(","type":"message","role":"assistant","model":")" + model +
           R"(","content":[],"usage":{"input_tokens":0,"output_tokens":0}}})";
}

// The reason is given bare and gets its quotes here: messageEnd("end_turn", 12, 3) stands for a
// message_delta with 12 input and 3 output tokens.
std::string messageEnd(const std::string &stopReason, int input, int output)
{
    return R"({"type":"message_delta","delta":{"stop_reason":")" + stopReason +
           R"("},"usage":{"input_tokens":)" + std::to_string(input) + R"(,"output_tokens":)" +
           std::to_string(output) + "}}";
}

TEST(StreamTranslator, NoChunksStillMakeAWholeMessage)
{
    // With no chunk there is no id to take, so the start event falls back to "chatcmpl" and to the
    // model handed to the constructor.
    const std::vector<JSONValue> events = translate({});
    const std::vector<JSONValue> expected = {parse(messageStart("chatcmpl", "gpt-5")),
                                             parse(messageEnd("end_turn", 0, 0)),
                                             parse(R"({"type":"message_stop"})")};
    EXPECT_EQ(events, expected);
    const AssembledMessage message = assemble(events);
    EXPECT_EQ(message.id, "chatcmpl");
    // No text and no call means no block at all, not an empty text block.
    EXPECT_TRUE(message.content.empty());
    EXPECT_EQ(message.stopReason, "end_turn");
}

TEST(StreamTranslator, FirstChunkIdStartsTheMessageAndTextGrowsOneBlock)
{
    // Driven by hand rather than through translate(), so that the events of each single chunk can
    // be told apart.
    StreamTranslator translator("gpt-5");
    // Empty content opens no block: the chunk yields message_start alone.
    EXPECT_EQ(
        translator.apply(parse(
            R"({"id":"c1","choices":[{"index":0,"delta":{"role":"assistant","content":""}}]})")),
        std::vector<JSONValue>{parse(messageStart("c1", "gpt-5"))});
    // The id "c2" differs from "c1", yet no second message_start comes. The first real text opens
    // block 0 with an empty text and then sends "Hel" as a delta.
    const std::vector<JSONValue> hel =
        translator.apply(parse(R"({"id":"c2","choices":[{"delta":{"content":"Hel"}}]})"));
    const std::vector<JSONValue> expectedHel = {
        parse(
            R"({"type":"content_block_start","index":0,"content_block":{"type":"text","text":""}})"),
        parse(
            R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"Hel"}})")};
    EXPECT_EQ(hel, expectedHel);
    // Block 0 is still open, so further text costs one delta with the same index and no new start.
    EXPECT_EQ(
        translator.apply(parse(R"({"id":"c3","choices":[{"delta":{"content":"lo"}}]})")),
        std::vector<JSONValue>{parse(
            R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"lo"}})")});
}

TEST(StreamTranslator, TextThenToolFragmentsAssembleIntoTextAndACall)
{
    // Events 0 to 2 are message_start, the start of text block 0 and its delta, which is why the
    // checks begin at 3. The second tool chunk repeats index 0, so it continues call_a, and its
    // own id "ignored" and name "x" are dropped.
    const std::vector<JSONValue> events = translate({
        R"({"id":"c1","choices":[{"delta":{"content":"Let me look."}}]})",
        R"({"choices":[{"delta":{"tool_calls":[{"index":0,"id":"call_a","type":"function",
            "function":{"name":"get_weather","arguments":"{\"city\":"}}]}}]})",
        R"({"choices":[{"delta":{"tool_calls":[{"index":0,"id":"ignored","function":{"name":"x",
            "arguments":"\"Paris\"}"}}]}}]})",
        R"({"choices":[{"delta":{},"finish_reason":"stop"}]})",
    });
    // The text block is stopped as soon as the tool block starts.
    EXPECT_EQ(events[3], parse(R"({"type":"content_block_stop","index":0})"));
    EXPECT_EQ(events[4], parse(R"({"type":"content_block_start","index":1,"content_block":
        {"type":"tool_use","id":"call_a","name":"get_weather","input":{}}})"));
    // A fragment is passed on as it came, though {"city": alone is not valid JSON; only the joined
    // text has to parse.
    EXPECT_EQ(events[5], parse(R"({"type":"content_block_delta","index":1,"delta":
        {"type":"input_json_delta","partial_json":"{\"city\":"}})"));
    EXPECT_EQ(events[6], parse(R"({"type":"content_block_delta","index":1,"delta":
        {"type":"input_json_delta","partial_json":"\"Paris\"}"}})"));
    EXPECT_EQ(events[7], parse(R"({"type":"content_block_stop","index":1})"));

    // The accumulator joins {"city": and "Paris"} into one object, the input expected below.
    const AssembledMessage message = assemble(events);
    const std::vector<ContentBlock> expected = {
        ContentBlock::text("Let me look."),
        ContentBlock::toolUse("call_a", "get_weather", parse(R"({"city":"Paris"})"))};
    EXPECT_EQ(message.content, expected);
    // "stop" after tool calls still asks for the tools to run.
    EXPECT_EQ(message.stopReason, "tool_use");
    EXPECT_TRUE(message.invalidToolInputIDs.empty());
}

TEST(StreamTranslator, TwoCallsInOneChunkOpenTwoBlocks)
{
    // Different indexes keep the two calls apart within one array. The arguments of "one" come as
    // JSON text and those of "two" as an object already; both must end as the same kind of input.
    const AssembledMessage message = assemble(translate({
        R"({"choices":[{"delta":{"tool_calls":[
            {"index":0,"id":"a","function":{"name":"one","arguments":"{\"n\":1}"}},
            {"index":1,"id":"b","function":{"name":"two","arguments":{"n":2}}}]},
            "finish_reason":"tool_calls"}]})",
    }));
    const std::vector<ContentBlock> expected = {
        ContentBlock::toolUse("a", "one", parse(R"({"n":1})")),
        ContentBlock::toolUse("b", "two", parse(R"({"n":2})"))};
    EXPECT_EQ(message.content, expected);
    EXPECT_EQ(message.stopReason, "tool_use");
}

TEST(StreamTranslator, CallsWithoutIndexIdOrNameGetFallbacks)
{
    // Three calls, each lacking something: the first has no index, id or name, the second an empty
    // id, the third an index no integer can hold.
    const std::vector<JSONValue> events = translate({
        R"({"choices":[{"delta":{"tool_calls":[{"function":{"arguments":"{}"}}]}}]})",
        // Without "index" the key is the position plus the calls seen so far: a new call.
        R"({"choices":[{"delta":{"tool_calls":[{"id":"","function":{"name":"second"}}]}}]})",
        R"({"choices":[{"delta":{"tool_calls":[{"index":1e300,"id":"third"}]}}]})",
    });
    const AssembledMessage message = assemble(events);
    // Stops the test when a call was merged or lost, since the elements 0 to 2 are read below.
    ASSERT_EQ(message.content.size(), 3u);
    const auto *first = message.content[0].as<ContentBlock::ToolUse>();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->name, "");
    // A made-up id is "call_" and 24 more characters, 5 + 24 = 29, with no hyphen among them.
    ASSERT_EQ(first->id.size(), 29u);
    EXPECT_EQ(first->id.substr(0, 5), "call_");
    EXPECT_EQ(first->id.find('-'), std::string::npos);
    const auto *second = message.content[1].as<ContentBlock::ToolUse>();
    EXPECT_EQ(second->name, "second");
    // An empty id counts as a missing one, so this call gets a made-up id as well.
    EXPECT_EQ(second->id.substr(0, 5), "call_");
    // Two made-up ids in one message must differ, or a tool result could not be matched to its
    // call.
    EXPECT_NE(second->id, first->id);
    // The unusable index 1e300 costs the call nothing else: it opens a block of its own and keeps
    // the id it was given.
    EXPECT_EQ(message.content[2].as<ContentBlock::ToolUse>()->id, "third");
}

TEST(StreamTranslator, FinishReasonsBecomeStopReasons)
{
    // The left values carry their own JSON quotes because they are pasted in bare as
    // finish_reason. A reason the translator does not know, such as "something_new", ends as
    // end_turn.
    const std::pair<std::string, std::string> cases[] = {
        {R"("tool_calls")", "tool_use"}, {R"("function_call")", "tool_use"},
        {R"("length")", "max_tokens"},   {R"("content_filter")", "refusal"},
        {R"("stop")", "end_turn"},       {R"("something_new")", "end_turn"},
    };
    for (const auto &[reason, stopReason] : cases) {
        const AssembledMessage message = assemble(translate({
            R"({"choices":[{"delta":{"content":"x"},"finish_reason":)" + reason + "}]}",
        }));
        EXPECT_EQ(message.stopReason, stopReason) << reason;
    }
    // A later null keeps the earlier reason.
    const AssembledMessage kept = assemble(translate({
        R"({"choices":[{"delta":{"content":"x"},"finish_reason":"length"}]})",
        R"({"choices":[{"delta":{},"finish_reason":null}]})",
    }));
    EXPECT_EQ(kept.stopReason, "max_tokens");
}

TEST(StreamTranslator, UsageOnlyLastChunkSetsTheCounts)
{
    // The last chunk offers no usable count, as "many" is no number and 1e300 fits no integer, so
    // the 12 and 3 read before it stay. The null usage of the first chunk is passed over too.
    const std::vector<JSONValue> events = translate({
        R"({"choices":[{"delta":{"content":"hi"},"finish_reason":"stop"}],"usage":null})",
        R"({"choices":[],"usage":{"prompt_tokens":12,"completion_tokens":3}})",
        R"({"usage":{"prompt_tokens":"many","completion_tokens":1e300}})",
    });
    // The message_delta with the counts is next to last; message_stop follows it.
    EXPECT_EQ(events[events.size() - 2], parse(messageEnd("end_turn", 12, 3)));
    const AssembledMessage message = assemble(events);
    EXPECT_EQ(message.usage.inputTokens, 12);
    EXPECT_EQ(message.usage.outputTokens, 3);
    EXPECT_EQ(message.content, std::vector<ContentBlock>{ContentBlock::text("hi")});
}

TEST(StreamTranslator, NonStreamedMessageShapeAndOddChunksAreRead)
{
    // A chunk that is no object adds nothing and does not end the stream. In the second chunk a
    // "message" is read like a "delta", and only the first choice counts, so "x" does not appear.
    const AssembledMessage message = assemble(translate({
        R"("just a string")",
        R"({"choices":[{"message":{"role":"assistant","content":"whole"}},{"delta":{"content":"x"}}]})",
    }));
    EXPECT_EQ(message.content, std::vector<ContentBlock>{ContentBlock::text("whole")});
}

TEST(StreamTranslator, TextAfterToolCallsOpensANewBlock)
{
    // Text goes to block 0 and the call to block 1. The "b" cannot join block 0, which was stopped
    // when the call began, so it gets a third block and the order of the stream is kept.
    const std::vector<JSONValue> events = translate({
        R"({"choices":[{"delta":{"content":"a"}}]})",
        R"({"choices":[{"delta":{"tool_calls":[{"index":0,"id":"t","function":{"name":"n"}}]}}]})",
        R"({"choices":[{"delta":{"content":"b"}}]})",
    });
    const AssembledMessage message = assemble(events);
    // The call never received arguments; its input becomes an empty object.
    const std::vector<ContentBlock> expected = {
        ContentBlock::text("a"), ContentBlock::toolUse("t", "n", JSONValue::Object{}),
        ContentBlock::text("b")};
    EXPECT_EQ(message.content, expected);
}

} // namespace
} // namespace ondrix

namespace ondrix {

namespace {

// The events with made-up tool call ids (random) set to one placeholder.
std::vector<JSONValue> withoutMadeUpIDs(std::vector<JSONValue> events)
{
    for (JSONValue &event : events) {
        const JSONValue *block = event.find("content_block");
        const std::optional<std::string> id = block ? block->string("id") : std::nullopt;
        // A given id with this prefix would be levelled too. The chunks below use "a", "b" and
        // "d", so a difference in a given id still shows.
        if (id && id->starts_with("call_")) {
            // find() gives only a const view of the block, so a copy is changed and set back into
            // the event.
            JSONValue changed = *block;
            changed.set("id", "call_");
            event.set("content_block", changed);
        }
    }
    return events;
}

} // namespace

TEST(StreamTranslator, TranslatesChunksReadInPlaceAsItTranslatesTheirValues)
{
    // Chunks of every shape the translation reads, odd ones included.
    const std::vector<std::string> chunks = {
        R"({"id":"c1","choices":[{"index":0,"delta":{"role":"assistant","content":""}}]})",
        R"({"id":"c2","choices":[{"delta":{"content":"Hel"}},{"delta":{"content":"ignored"}}]})",
        R"({"choices":[{"message":{"content":"lo"},"finish_reason":null}]})",
        R"({"choices":[{"delta":{"content":5}}],"usage":null})",
        R"({"choices":[{"delta":{"tool_calls":[{"index":0,"id":"a","function":{"name":"bash","arguments":"{\"c\":"}}]}}]})",
        R"({"choices":[{"delta":{"tool_calls":[{"index":0.7,"function":{"arguments":"1}"}}]}}]})",
        R"({"choices":[{"delta":{"tool_calls":[{"id":"b","function":{"name":"edit","arguments":{"x":[1,2]}}},"odd",{"index":"2","id":"d","function":"text"}]}}]})",
        R"({"choices":[{"delta":{"tool_calls":{"not":"an array"},"content":"after"}}]})",
        R"({"choices":[{"delta":{},"finish_reason":"tool_calls"}]})",
        R"({"choices":[{"delta":{},"finish_reason":null}],"usage":{"prompt_tokens":7.9,"completion_tokens":"3"}})",
        R"({"choices":[],"usage":{"prompt_tokens":11,"completion_tokens":1e300}})",
        R"({"choices":"none"})",
        R"([])",
    };
    // Both translators see the same chunks in the same order, so their states should stay alike
    // and a divergence can also surface in a later chunk.
    StreamTranslator fromValues("gpt-5");
    StreamTranslator inPlace("gpt-5");
    // One document is parsed again for each chunk, so the test also covers what a translator keeps
    // from a chunk after the document has moved on.
    JSONDocument document;
    for (const std::string &chunk : chunks) {
        // Names the chunk in a failure message; the loop would otherwise not tell which one
        // differed.
        SCOPED_TRACE(chunk);
        EXPECT_EQ(withoutMadeUpIDs(inPlace.apply(document.parse(chunk))),
                  withoutMadeUpIDs(fromValues.apply(parse(chunk))));
    }
    // The closing events show whether both gathered the same stop reason and counts from the odd
    // chunks.
    EXPECT_EQ(inPlace.finishStream(), fromValues.finishStream());
}

} // namespace ondrix
