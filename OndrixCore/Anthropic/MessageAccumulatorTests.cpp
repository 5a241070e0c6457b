/*
 * Exercises the accumulator in two ways: recorded streams are run through the line parser, the
 * JSON parser and apply(), and hand-written events are applied directly to reach single rules. A
 * recorded stream leaves both outputs in one Replay, so a test can compare the deltas shown along
 * the way with the message read at the end. Blocks are addressed by index, and a delta or stop
 * only has an effect while a block with that index is open, so the hand-written tests send start
 * events first unless that absence is what they check. Several tests read message() while blocks
 * are still open and rely on that read changing nothing.
 */
#include "OndrixCore/Anthropic/MessageAccumulator.h"
#include "OndrixCore/Anthropic/SSEParser.h"
#include "tests/support/Fixtures.h"

#include <gtest/gtest.h>

using namespace ondrix;

namespace {

// Owned by the test and filled through a reference, so whatever arrived before an exception is
// still there to inspect after replay() has been left by a throw.
struct Replay
{
    MessageAccumulator accumulator;
    // Collected across events in arrival order, so one comparison covers the order of text pieces
    // and block completions as well as their contents.
    std::vector<StreamDelta> deltas;
};

// Feeds a recorded stream through the parser and the accumulator as the model client does.
// Stops at the first StreamError, which it rethrows.
void replay(const std::string &fixture, Replay &into)
{
    SSEParser parser;
    std::vector<SSEEvent> events;
    // One line may or may not complete an event, so an empty result here simply means that more
    // lines are needed.
    for (const std::string &line : test::fixtureLines(fixture)) {
        if (std::optional<SSEEvent> event = parser.feed(line))
            events.push_back(*event);
    }
    // The last lines can leave an event pending in the parser. Without this step a recording that
    // ends that way would lose its final event.
    if (std::optional<SSEEvent> event = parser.flush())
        events.push_back(*event);
    // A fatal assertion only returns from the function it stands in, and that function must return
    // void, which is why results leave through the parameter. The calling test carries on with an
    // empty Replay and then fails its own expectations.
    ASSERT_FALSE(events.empty()) << fixture;
    // Parsing is complete before the first event is applied, so a StreamError cuts off only the
    // applying. Deltas from earlier events have already been stored by then.
    for (const SSEEvent &event : events) {
        // The loop keeps the returned vector alive until it ends, so moving its elements out is
        // fine. The parsed JSON value is a separate object that is not needed once apply() has
        // returned.
        for (StreamDelta &delta : into.accumulator.apply(JSONValue::parse(event.data)))
            into.deltas.push_back(std::move(delta));
    }
}

// Gives the tests a JSONValue, which selects the apply() overload for built values rather than the
// one that reads a parsed document in place.
JSONValue parse(const char *text)
{
    return JSONValue::parse(text);
}

std::vector<StreamDelta> apply(MessageAccumulator &accumulator, const char *event)
{
    return accumulator.apply(parse(event));
}

} // namespace

TEST(MessageAccumulator, AssemblesTextWithCitations)
{
    Replay r;
    replay("messages/text_with_citations.sse", r);
    // Compared as a parsed value, not as text, so the expectation is about the citation's content
    // and not its spacing in the recording.
    const JSONValue citation = parse(
        R"({"type": "char_location", "cited_text": "The grass is green.", "document_index": 0, "document_title": "Example Document", "start_char_index": 0, "end_char_index": 20})");
    const ContentBlock first = ContentBlock::text("According to the document, ");
    const ContentBlock second =
        ContentBlock::text("the grass is green.", JSONValue::Array{citation});
    // The citation has no delta of its own: it shows up only inside the completed second block,
    // after the pieces "the grass is " and "green." have been joined.
    EXPECT_EQ(r.deltas, (std::vector<StreamDelta>{
                            StreamDelta::text("According to the document, "),
                            StreamDelta::blockCompleted(first),
                            StreamDelta::text("the grass is "),
                            StreamDelta::text("green."),
                            StreamDelta::blockCompleted(second),
                        }));
    const AssembledMessage message = r.accumulator.message();
    EXPECT_EQ(message.id, "msg_01Xq7CitationsStream");
    EXPECT_EQ(message.model, "claude-opus-5");
    EXPECT_EQ(message.content, (std::vector<ContentBlock>{first, second}));
    EXPECT_EQ(message.stopReason, "end_turn");
    // The counts are given in the order input, output, cache read, cache creation; the usage test
    // near the end of these tests shows which event key feeds which position.
    EXPECT_EQ(message.usage, (Usage{2095, 28, 1800, 0}));
    EXPECT_TRUE(message.invalidToolInputIDs.empty());
    EXPECT_EQ(message.refusalExplanation, std::nullopt);
}

TEST(MessageAccumulator, AssemblesThinkingWithItsSignature)
{
    Replay r;
    replay("messages/thinking_then_text.sse", r);
    // The text is the two thinking pieces joined, the first keeping its trailing space. The
    // signature arrives without a delta to show and becomes visible only in the completed block.
    const ContentBlock thinking =
        ContentBlock::thinking("The user wants 27 * 453. 27 * 453 = 12231.",
                               "EqQBCgIYAhIM1gbcDa9GJwZA2b3hGgxBdjrkzLoky3dl1pkiMOYds");
    // Redacted thinking has nothing to display, so its only delta is the completion.
    const ContentBlock redacted = ContentBlock::redactedThinking(
        "EmwKAhgBEgy3va3pzix/LafPsn4aDFIT2Xlxh0L5L8rLVyIwxtE3rAFBa8cr3qpP");
    const ContentBlock text = ContentBlock::text("27 × 453 = **12,231**");
    EXPECT_EQ(r.deltas, (std::vector<StreamDelta>{
                            StreamDelta::thinking("The user wants 27 * 453. "),
                            StreamDelta::thinking("27 * 453 = 12231."),
                            StreamDelta::blockCompleted(thinking),
                            StreamDelta::blockCompleted(redacted),
                            StreamDelta::text("27 × 453 = **12,231**"),
                            StreamDelta::blockCompleted(text),
                        }));
    EXPECT_EQ(r.accumulator.message().content,
              (std::vector<ContentBlock>{thinking, redacted, text}));
    EXPECT_EQ(r.accumulator.usage(), (Usage{36, 157, 0, 0}));
}

TEST(MessageAccumulator, AssemblesAToolCallWhoseInputArrivesInPieces)
{
    Replay r;
    replay("messages/tool_use.sse", r);
    const AssembledMessage message = r.accumulator.message();
    // Fatal because the lines below index into the vector; going on with fewer blocks would read
    // past its end.
    ASSERT_EQ(message.content.size(), 2u);
    EXPECT_EQ(message.content[0],
              ContentBlock::text("Okay, let's check the weather for San Francisco, CA:"));
    // Equality is on the parsed input object, so where the stream happened to split the JSON text
    // has no influence on the result.
    EXPECT_EQ(
        message.content[1],
        ContentBlock::toolUse("toolu_01T1x1fJ34qAmk2tNTrN7Up6", "get_weather",
                              parse(R"({"location": "San Francisco, CA", "unit": "fahrenheit"})")));
    EXPECT_EQ(message.stopReason, "tool_use");
    EXPECT_EQ(message.usage, (Usage{472, 89, 0, 0}));
    EXPECT_TRUE(message.invalidToolInputIDs.empty());
    // The completion delta and the assembled message must carry the same finished block, input
    // included.
    EXPECT_EQ(r.deltas.back(), StreamDelta::blockCompleted(message.content[1]));
}

TEST(MessageAccumulator, ReportsToolCallsWhoseInputIsNotAnObject)
{
    Replay r;
    replay("messages/tool_use_invalid_input.sse", r);
    const AssembledMessage message = r.accumulator.message();
    const JSONValue empty = JSONValue::Object{};
    EXPECT_EQ(message.content, (std::vector<ContentBlock>{
                                   ContentBlock::toolUse("toolu_01ArrayInput", "bash", empty),
                                   ContentBlock::toolUse("toolu_01BrokenInput", "remember", empty),
                                   ContentBlock::toolUse("toolu_01NoInput", "recall", empty),
                               }));
    // White space only counts as no input, which is valid.
    EXPECT_EQ(message.invalidToolInputIDs,
              (std::set<std::string>{"toolu_01ArrayInput", "toolu_01BrokenInput"}));
}

TEST(MessageAccumulator, KeepsServerToolBlocksRawWithTheirStreamedInput)
{
    Replay r;
    replay("messages/server_web_search.sse", r);
    const AssembledMessage message = r.accumulator.message();
    ASSERT_EQ(message.content.size(), 4u);
    EXPECT_EQ(message.content[0],
              ContentBlock::text("I'll check the current weather in New York City for you."));
    EXPECT_EQ(r.deltas.front(),
              StreamDelta::text("I'll check the current weather in New York City for you."));
    // The expected value is the block's start object with its input member replaced by the JSON
    // that was streamed afterwards; the other members stay as they were.
    EXPECT_EQ(
        message.content[1],
        ContentBlock::raw(parse(
            R"({"type": "server_tool_use", "id": "srvtoolu_014hJH82Qum7Td6UV8gDXThB", "name": "web_search", "input": {"query": "weather NYC today"}})")));
    // Checked fatally first, because the access below dereferences the result of as() without a
    // test of its own.
    ASSERT_EQ(message.content[2].kind(), ContentBlock::Kind::raw);
    EXPECT_EQ(message.content[2].rawType(), "web_search_tool_result");
    EXPECT_EQ(
        message.content[2].as<ContentBlock::Raw>()->value.find("content")->arrayPointer()->size(),
        2u);
    // Yields a pointer that converts to false when the block is of another kind, hence the fatal
    // check before it is used.
    const ContentBlock::Text *answer = message.content[3].as<ContentBlock::Text>();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->text, "It is mostly sunny in New York today, with a high of 72°F.");
    ASSERT_TRUE(answer->citations);
    EXPECT_EQ(answer->citations->front().string("type"), "web_search_result_location");
    // The final message delta carries the whole usage; each present count replaces the old one.
    EXPECT_EQ(message.usage, (Usage{10682, 510, 0, 0}));
}

TEST(MessageAccumulator, ReadsTheRefusalExplanation)
{
    Replay r;
    replay("messages/refusal.sse", r);
    const AssembledMessage message = r.accumulator.message();
    EXPECT_EQ(message.stopReason, "refusal");
    EXPECT_EQ(message.refusalExplanation, "This request was declined by the safety system.");
    // The explanation is held apart from the content, so text streamed before the refusal is
    // neither replaced nor extended by it.
    EXPECT_EQ(message.content,
              (std::vector<ContentBlock>{ContentBlock::text("I can't help with that.")}));
}

TEST(MessageAccumulator, ThrowsOnAnErrorEventAndKeepsWhatArrived)
{
    // Declared outside the try block so that it outlives the exception and can be examined
    // afterwards.
    Replay r;
    try {
        replay("messages/overloaded_error.sse", r);
        // Reached only if replay() returns normally. It reports by returning from the test, not by
        // throwing, so the handler below does not catch it.
        FAIL() << "no error thrown";
    } catch (const MessageAccumulator::StreamError &error) {
        EXPECT_EQ(error, MessageAccumulator::StreamError("overloaded_error", "Overloaded"));
        EXPECT_EQ(error.description(), "overloaded_error: Overloaded");
    }
    // There is no completion here because the error came while the text block was open.
    EXPECT_EQ(r.deltas, (std::vector<StreamDelta>{StreamDelta::text("Let me ")}));
    const AssembledMessage message = r.accumulator.message();
    EXPECT_EQ(message.id, "msg_01ErrorStream");
    // The open block still appears, since message() finishes a copy of it. An interrupted reply
    // therefore keeps its partial text.
    EXPECT_EQ(message.content, (std::vector<ContentBlock>{ContentBlock::text("Let me ")}));
}

TEST(MessageAccumulator, ErrorEventDefaults)
{
    struct Case
    {
        const char *event;
        const char *type;
        const char *message;
    };
    // The defaults apply per missing or unusable member: in the second case the type is the number
    // 5, which is not a string, so it falls back to "error" just as if it were absent.
    const Case cases[] = {
        {R"({"type":"error"})", "error", "Unknown streaming error"},
        {R"({"type":"error","error":{"type":5}})", "error", "Unknown streaming error"},
        {R"({"type":"error","error":{"type":"api_error","message":"Internal server error"}})",
         "api_error", "Internal server error"},
    };
    for (const Case &c : cases) {
        MessageAccumulator accumulator;
        try {
            accumulator.apply(parse(c.event));
            // Not fatal, so the remaining cases still run after one of them fails.
            ADD_FAILURE() << "no error thrown for " << c.event;
        } catch (const MessageAccumulator::StreamError &error) {
            EXPECT_EQ(error.type, c.type);
            EXPECT_EQ(error.message, c.message);
        }
    }
}

TEST(MessageAccumulator, StartingTextShowsAtOnceStartingThinkingDoesNot)
{
    MessageAccumulator accumulator;
    // Text carried by the start event is reported immediately; otherwise the "Hi" would be missing
    // from what the user sees until the block closes.
    EXPECT_EQ(
        apply(
            accumulator,
            R"({"type":"content_block_start","index":0,"content_block":{"type":"text","text":"Hi"}})"),
        (std::vector<StreamDelta>{StreamDelta::text("Hi")}));
    // The initial thinking gives no delta but is not lost: the final check finds "Hmm" joined with
    // the later "!".
    EXPECT_TRUE(
        apply(
            accumulator,
            R"({"type":"content_block_start","index":1,"content_block":{"type":"thinking","thinking":"Hmm"}})")
            .empty());
    // An empty piece is suppressed, so callers are not handed a delta with nothing to show.
    EXPECT_TRUE(
        apply(accumulator,
              R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":""}})")
            .empty());
    EXPECT_EQ(
        apply(
            accumulator,
            R"({"type":"content_block_delta","index":1,"delta":{"type":"thinking_delta","thinking":"!"}})"),
        (std::vector<StreamDelta>{StreamDelta::thinking("!")}));
    EXPECT_EQ(
        accumulator.message().content,
        (std::vector<ContentBlock>{ContentBlock::text("Hi"), ContentBlock::thinking("Hmm!", "")}));
}

TEST(MessageAccumulator, DropsMalformedEvents)
{
    MessageAccumulator accumulator;
    // Covers an event that is no object, a type that is no string, an index that is missing or
    // given as the string "0", a missing content block, and deltas and stops for index 3, which
    // was not opened. The rest have types that leave the message alone.
    const char *events[] = {
        "[1,2]",
        R"({"type":5})",
        R"({"type":"content_block_start","content_block":{"type":"text","text":"x"}})",
        R"({"type":"content_block_start","index":"0","content_block":{"type":"text","text":"x"}})",
        R"({"type":"content_block_start","index":0})",
        R"({"type":"content_block_delta","index":3,"delta":{"type":"text_delta","text":"x"}})",
        R"({"type":"content_block_stop","index":3})",
        R"({"type":"content_block_stop"})",
        R"({"type":"message_stop"})",
        R"({"type":"ping"})",
        R"({"type":"something_new","index":0})",
    };
    for (const char *event : events)
        EXPECT_TRUE(apply(accumulator, event).empty()) << event;
    // The events share one accumulator, so comparing with a default message catches a trace left
    // by any of them, including an id, a usage count or an opened block.
    EXPECT_EQ(accumulator.message(), AssembledMessage{});
}

TEST(MessageAccumulator, IgnoresDeltasThatDoNotFitTheOpenBlock)
{
    MessageAccumulator accumulator;
    apply(
        accumulator,
        R"({"type":"content_block_start","index":0,"content_block":{"type":"redacted_thinking","data":"d"}})");
    apply(accumulator,
          R"({"type":"content_block_start","index":1,"content_block":{"type":"text"}})");
    apply(
        accumulator,
        R"({"type":"content_block_start","index":2,"content_block":{"type":"tool_use","id":"t","name":"n","toolset_name":"computer"}})");
    // The block at each index stays open throughout, so what is tested is the mismatch between
    // delta and block, not a missing block. The entries without a type, a citation or a delta
    // object are dropped in the same way.
    const char *deltas[] = {
        R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"x"}})",
        R"({"type":"content_block_delta","index":1,"delta":{"type":"thinking_delta","thinking":"x"}})",
        R"({"type":"content_block_delta","index":1,"delta":{"type":"input_json_delta","partial_json":"x"}})",
        R"({"type":"content_block_delta","index":1,"delta":{"text":"no type"}})",
        R"({"type":"content_block_delta","index":1,"delta":{"type":"citations_delta"}})",
        R"({"type":"content_block_delta","index":2,"delta":{"type":"text_delta","text":"x"}})",
        R"({"type":"content_block_delta","index":2})",
    };
    for (const char *delta : deltas)
        EXPECT_TRUE(apply(accumulator, delta).empty()) << delta;
    // Had the text delta for index 2 been added to the tool input, the "x" would have gone into
    // its JSON. The block also shows that the toolset name from the start event is carried
    // through.
    EXPECT_EQ(accumulator.message().content,
              (std::vector<ContentBlock>{
                  ContentBlock::redactedThinking("d"), ContentBlock::text(""),
                  ContentBlock::toolUse("t", "n", JSONValue::Object{}, "computer")}));
}

TEST(MessageAccumulator, OrdersBlocksByIndex)
{
    MessageAccumulator accumulator;
    for (const char *index : {"2", "0", "1"}) {
        // The index is inserted twice, bare as the number and quoted as the text, so for "2" the
        // block at index 2 contains the text "2" and its place in the result can be read from its
        // content.
        const std::string event = std::string(R"({"type":"content_block_start","index":)") + index +
                                  R"(,"content_block":{"type":"text","text":")" + index + "\"}}";
        accumulator.apply(JSONValue::parse(event));
        // Closing each block before the next starts means the blocks finish in the order 2, 0, 1,
        // so the ascending result cannot come from arrival order.
        accumulator.apply(JSONValue::parse(std::string(R"({"type":"content_block_stop","index":)") +
                                           index + "}"));
    }
    EXPECT_EQ(accumulator.message().content,
              (std::vector<ContentBlock>{ContentBlock::text("0"), ContentBlock::text("1"),
                                         ContentBlock::text("2")}));
}

TEST(MessageAccumulator, RawBlockInputIsParsedWhenItCan)
{
    MessageAccumulator accumulator;
    // The pieces "[1, " and "2]" join to [1,2], which replaces the empty input. A raw block
    // accepts an array here, whereas a tool call would report it as invalid.
    apply(
        accumulator,
        R"({"type":"content_block_start","index":0,"content_block":{"type":"server_tool_use","id":"s1","name":"web_fetch","input":{}}})");
    apply(
        accumulator,
        R"({"type":"content_block_delta","index":0,"delta":{"type":"input_json_delta","partial_json":"[1, "}})");
    apply(
        accumulator,
        R"({"type":"content_block_delta","index":0,"delta":{"type":"input_json_delta","partial_json":"2]"}})");
    // The only piece for this block is an unfinished object, which does not parse, so the input
    // from the start event, {"a":1}, is kept.
    apply(
        accumulator,
        R"({"type":"content_block_start","index":1,"content_block":{"type":"server_tool_use","id":"s2","input":{"a":1}}})");
    apply(
        accumulator,
        R"({"type":"content_block_delta","index":1,"delta":{"type":"input_json_delta","partial_json":"{\"url\": "}})");
    // A block without a type is kept raw exactly as received instead of being dropped.
    apply(accumulator,
          R"({"type":"content_block_start","index":2,"content_block":{"no_type":true}})");
    EXPECT_EQ(
        accumulator.message().content,
        (std::vector<ContentBlock>{
            ContentBlock::raw(
                parse(R"({"type":"server_tool_use","id":"s1","name":"web_fetch","input":[1,2]})")),
            ContentBlock::raw(parse(R"({"type":"server_tool_use","id":"s2","input":{"a":1}})")),
            ContentBlock::raw(parse(R"({"no_type":true})")),
        }));
}

TEST(MessageAccumulator, ReadingTheMessageMidStreamClosesNothing)
{
    MessageAccumulator accumulator;
    apply(
        accumulator,
        R"({"type":"content_block_start","index":0,"content_block":{"type":"tool_use","id":"t1","name":"bash"}})");
    apply(
        accumulator,
        R"({"type":"content_block_delta","index":0,"delta":{"type":"input_json_delta","partial_json":"{\"command\""}})");
    // At this point the input is only {"command", which does not parse, so this snapshot lists the
    // call as invalid.
    const AssembledMessage early = accumulator.message();
    // A second read must give the same answer, which would fail if the first had closed or altered
    // the open block.
    EXPECT_EQ(early, accumulator.message());
    EXPECT_EQ(early.invalidToolInputIDs, (std::set<std::string>{"t1"}));
    // The call goes on and completes normally.
    apply(
        accumulator,
        R"({"type":"content_block_delta","index":0,"delta":{"type":"input_json_delta","partial_json":": \"ls\"}"}})");
    // The two pieces now form {"command": "ls"}, so the block completes with its real input even
    // though it was read while incomplete.
    const std::vector<StreamDelta> stop =
        apply(accumulator, R"({"type":"content_block_stop","index":0})");
    const ContentBlock call = ContentBlock::toolUse("t1", "bash", parse(R"({"command":"ls"})"));
    EXPECT_EQ(stop, (std::vector<StreamDelta>{StreamDelta::blockCompleted(call)}));
    // The invalid id belonged to the earlier snapshot. If reading had recorded it in the
    // accumulator, this finished and valid call would still be listed.
    EXPECT_TRUE(accumulator.message().invalidToolInputIDs.empty());
    // A second stop for the same index finds nothing open.
    EXPECT_TRUE(apply(accumulator, R"({"type":"content_block_stop","index":0})").empty());
}

TEST(MessageAccumulator, UsageCountsReplaceOnlyWhenPresentAndNumeric)
{
    MessageAccumulator accumulator;
    apply(
        accumulator,
        R"({"type":"message_start","message":{"id":"m","model":"x","usage":{"input_tokens":50,"output_tokens":1}}})");
    apply(accumulator, R"({"type":"message_delta","delta":{},"usage":{"output_tokens":120}})");
    // The delta names only the output count, so 1 becomes 120 while the input count of 50 from the
    // start event remains.
    EXPECT_EQ(accumulator.usage(), (Usage{50, 120, 0, 0}));
    apply(
        accumulator,
        R"({"type":"message_delta","delta":{"stop_reason":"max_tokens"},"usage":{"input_tokens":"9","output_tokens":1e300,"cache_read_input_tokens":7.9,"cache_creation_input_tokens":-3}})");
    // The string "9" is not numeric and 1e300 is too large for a count, so 50 and 120 stay. The
    // fraction in 7.9 is cut off to give 7, and the negative count is taken as it is.
    EXPECT_EQ(accumulator.usage(), (Usage{50, 120, 7, -3}));
    EXPECT_EQ(accumulator.stopReason(), "max_tokens");
    // A later delta without a stop reason keeps the earlier one.
    apply(accumulator, R"({"type":"message_delta","delta":{"stop_reason":null}})");
    EXPECT_EQ(accumulator.stopReason(), "max_tokens");
    // A start without a message clears id and model.
    apply(accumulator, R"({"type":"message_start"})");
    EXPECT_EQ(accumulator.id(), "");
    EXPECT_EQ(accumulator.model(), "");
}

TEST(MessageAccumulator, TextDeltasGivenAsPartsDoWhatTheirEventsDo)
{
    // Opens one block each of text, thinking, tool call and raw, and leaves them open, so that
    // text deltas meet both the kind that accepts them and kinds that do not.
    const char *starts[] = {
        R"({"type":"content_block_start","index":0,"content_block":{"type":"text","text":"a"}})",
        R"({"type":"content_block_start","index":1,"content_block":{"type":"thinking"}})",
        R"({"type":"content_block_start","index":2,"content_block":{"type":"tool_use","id":"t"}})",
        R"({"type":"content_block_start","index":3,"content_block":{"type":"server_tool_use"}})",
    };
    struct Delta
    {
        int64_t index;
        std::string text;
    };
    // Besides ordinary pieces, this has an empty one, three aimed at blocks of other kinds and one
    // for index 7, which was not opened. The last returns to index 0 to show that the ignored ones
    // did not disturb it.
    const Delta deltas[] = {{0, "b"}, {0, ""}, {1, "x"}, {2, "{}"}, {3, "y"}, {7, "z"}, {0, "c"}};
    MessageAccumulator byEvents, byParts;
    for (const char *start : starts) {
        apply(byEvents, start);
        apply(byParts, start);
    }
    for (const Delta &delta : deltas) {
        // Adds the index to failure messages inside the loop, where the assertion line alone would
        // not tell which delta failed.
        SCOPED_TRACE(delta.index);
        const JSONValue event = JSONValue::object(
            {{"type", "content_block_delta"},
             {"index", delta.index},
             {"delta", JSONValue::object({{"type", "text_delta"}, {"text", delta.text}})}});
        EXPECT_EQ(byParts.applyTextDelta(delta.index, delta.text), byEvents.apply(event));
    }
    // Equal deltas are not sufficient, because a piece could be stored in the wrong block without
    // showing anything; comparing the messages covers that.
    EXPECT_EQ(byParts.message(), byEvents.message());
    // Two accumulators that both dropped everything would also be equal, so the text is checked
    // outright: "a" from the start, then "b", the empty piece and "c".
    EXPECT_EQ(byParts.message().content.front(), ContentBlock::text("abc"));
}
