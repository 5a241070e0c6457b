#include "OndrixCore/Anthropic/AnthropicClient.h"
#include "OndrixCore/Anthropic/SSEParser.h"
#include "OndrixCore/Foundation/TransportError.h"
#include "OndrixCore/Foundation/URLSessionTransport.h"
#include "tests/support/FakeModelServers.h"
#include "tests/support/Fixtures.h"
#include "tests/support/RawSocketServer.h"

#include <atomic>
#include <gtest/gtest.h>
#include <latch>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace ondrix {
namespace {

using test::FakeChatCompletionsServer;
using test::FakeMessagesServer;
using test::FakeOllamaServer;
using test::ScriptedReply;

JSONValue parse(const std::string &text)
{
    return JSONValue::parse(text);
}

// The event objects of a server-sent-event text, as the client should yield them.
std::vector<JSONValue> eventsOf(const std::string &sse)
{
    SSEParser parser;
    std::vector<JSONValue> events;
    for (const std::string &line : test::sseEvents(sse)) {
        size_t start = 0;
        while (start < line.size()) {
            const size_t end = line.find('\n', start);
            if (auto event = parser.feed(line.substr(start, end - start)))
                events.push_back(JSONValue::parse(event->data));
            start = end + 1;
        }
    }
    if (auto event = parser.flush())
        events.push_back(JSONValue::parse(event->data));
    return events;
}

std::vector<JSONValue> drain(MessageEventStream stream)
{
    std::vector<JSONValue> events;
    while (std::optional<JSONValue> event = stream.next())
        events.push_back(std::move(*event));
    return events;
}

MessagesRequest requestFor(const std::string &model)
{
    MessagesRequest request;
    request.model = model;
    request.maxTokens = 256;
    request.stream = true;
    request.messages = {{Role::user, {ContentBlock::text("hi")}}};
    return request;
}

// A client on the real transport whose waits are recorded instead of slept, with keys and
// addresses the test sets. Must outlive the clients it makes.
struct Harness
{
    std::shared_ptr<URLSessionTransport> transport = std::make_shared<URLSessionTransport>();
    std::vector<double> waits;
    std::optional<std::string> anthropicKey = "sk-ant-test";
    std::atomic<int> keyReads{0};
    std::map<SecretKey, std::string> secrets;
    std::string providerBase = "http://127.0.0.1:9";
    std::function<void(double, std::stop_token)> onWait;

    AnthropicClient client(const std::string &base, const std::string &local = "http://127.0.0.1:9")
    {
        return AnthropicClient(
            [this] {
                ++keyReads;
                return anthropicKey;
            },
            transport, *URL::parse(base), *URL::parse(local),
            [this](SecretKey key) -> std::optional<std::string> {
                auto found = secrets.find(key);
                if (found == secrets.end())
                    return std::nullopt;
                return found->second;
            },
            [this](const Provider &, bool) { return *URL::parse(providerBase); }, 2,
            [this](double seconds, std::stop_token stop) {
                waits.push_back(seconds);
                if (onWait)
                    onWait(seconds, stop);
            });
    }
};

const std::string kTextReply =
    "event: message_start\n"
    R"(data: {"type":"message_start","message":{"id":"msg_1","model":"claude-opus-5","usage":{"input_tokens":5,"output_tokens":1}}})"
    "\n\n"
    R"(data: {"type":"content_block_start","index":0,"content_block":{"type":"text","text":""}})"
    "\n\n"
    R"(data: {"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"Hello"}})"
    "\n\n"
    R"(data: {"type":"content_block_stop","index":0})"
    "\n\n"
    R"(data: {"type":"message_delta","delta":{"stop_reason":"end_turn"},"usage":{"output_tokens":2}})"
    "\n\n"
    R"(data: {"type":"message_stop"})"
    "\n\n";

// ---- Messages protocol -----------------------------------------------------------------

TEST(AnthropicClientMessages, SendsTheRequestAndYieldsTheFixtureEvents)
{
    FakeMessagesServer fake;
    Harness harness;
    const std::string fixture = test::loadFixture("messages/tool_use.sse");
    fake.enqueueStream(fixture);
    const AnthropicClient client = harness.client(fake.baseURL());
    const MessagesRequest request = requestFor("claude-opus-5");

    EXPECT_EQ(drain(client.streamEvents(request)), eventsOf(fixture));

    const auto received = fake.requests();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].method, "POST");
    EXPECT_EQ(received[0].path, "/v1/messages");
    EXPECT_EQ(received[0].header("content-type"), "application/json");
    EXPECT_EQ(received[0].header("x-api-key"), "sk-ant-test");
    EXPECT_EQ(received[0].header("anthropic-version"), "2023-06-01");
    EXPECT_EQ(received[0].header("anthropic-beta"), std::nullopt);
    EXPECT_EQ(received[0].body, request.body().jsonString(false));
}

TEST(AnthropicClientMessages, AnnouncesBetasInOneHeader)
{
    FakeMessagesServer fake;
    Harness harness;
    fake.enqueueStream(kTextReply);
    MessagesRequest request = requestFor("claude-opus-5");
    request.useFallbacks = true;
    request.contextManagement = MessagesRequest::defaultContextManagement();
    drain(harness.client(fake.baseURL()).streamEvents(request));
    EXPECT_EQ(fake.requests().at(0).header("anthropic-beta"),
              "server-side-fallback-2026-07-01,context-management-2025-06-27");
}

TEST(AnthropicClientMessages, RetriesOverloadedAnswersWithDoublingWaits)
{
    FakeMessagesServer fake;
    Harness harness;
    fake.enqueueError(529, "overloaded_error", "Overloaded");
    fake.enqueueError(529, "overloaded_error", "Overloaded");
    fake.enqueueStream(kTextReply);
    const std::vector<JSONValue> events =
        drain(harness.client(fake.baseURL()).streamEvents(requestFor("claude-opus-5")));
    EXPECT_EQ(events, eventsOf(kTextReply));
    EXPECT_EQ(harness.waits, (std::vector<double>{1, 2}));
    const auto received = fake.requests();
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[2].body, received[0].body);
}

TEST(AnthropicClientMessages, ThreeOverloadedAnswersGiveTheOverloadedText)
{
    FakeMessagesServer fake;
    Harness harness;
    for (int i = 0; i < 3; ++i)
        fake.enqueueError(529, "overloaded_error", "Overloaded");
    try {
        harness.client(fake.baseURL()).streamEvents(requestFor("claude-opus-5"));
        FAIL() << "expected an error";
    } catch (const AnthropicError &error) {
        EXPECT_EQ(error, AnthropicError::http(529, "overloaded_error", "Overloaded"));
        EXPECT_EQ(error.description(), "Claude is overloaded right now. Try again shortly.");
    }
    EXPECT_EQ(harness.waits, (std::vector<double>{1, 2}));
    EXPECT_EQ(fake.requests().size(), 3u);
}

TEST(AnthropicClientMessages, RetryAfterDecidesTheWait)
{
    const std::pair<std::string, double> cases[] = {
        {"45", 30}, {"2.5", 2.5}, {"0", 0},  {"Wed, 21 Oct 2015 07:28:00 GMT", 1},
        {"-3", 1},  {"1e400", 1}, {"5s", 1},
    };
    for (const auto &[value, wait] : cases) {
        FakeMessagesServer fake;
        Harness harness;
        fake.enqueueError(429, "rate_limit_error", "slow down", {{"Retry-After", value}});
        fake.enqueueStream(kTextReply);
        drain(harness.client(fake.baseURL()).streamEvents(requestFor("claude-opus-5")));
        EXPECT_EQ(harness.waits, std::vector<double>{wait}) << value;
    }
}

TEST(AnthropicClientMessages, ABadRequestIsNotRetried)
{
    FakeMessagesServer fake;
    Harness harness;
    fake.enqueueError(400, "invalid_request_error", "max_tokens: too big");
    EXPECT_THROW(
        {
            try {
                harness.client(fake.baseURL()).streamEvents(requestFor("claude-opus-5"));
            } catch (const AnthropicError &error) {
                EXPECT_EQ(error, AnthropicError::http(400, "invalid_request_error",
                                                      "max_tokens: too big"));
                throw;
            }
        },
        AnthropicError);
    EXPECT_TRUE(harness.waits.empty());
    EXPECT_EQ(fake.requests().size(), 1u);
}

TEST(AnthropicClientMessages, ABlankKeySendsNothing)
{
    for (const std::optional<std::string> &key :
         {std::optional<std::string>("  \n "), std::optional<std::string>()}) {
        FakeMessagesServer fake;
        Harness harness;
        harness.anthropicKey = key;
        try {
            harness.client(fake.baseURL()).streamEvents(requestFor("claude-opus-5"));
            FAIL() << "expected missingAPIKey";
        } catch (const AnthropicError &error) {
            EXPECT_EQ(error, AnthropicError::missingAPIKey());
        }
        EXPECT_TRUE(fake.requests().empty());
    }
}

TEST(AnthropicClientMessages, ARefusedConnectionIsRetriedThenRethrown)
{
    test::RefusingPort port;
    Harness harness;
    try {
        harness.client(port.baseURL()).streamEvents(requestFor("claude-opus-5"));
        FAIL() << "expected a transport error";
    } catch (const TransportError &error) {
        EXPECT_EQ(error.code(), TransportErrorCode::cannotConnectToHost);
    }
    EXPECT_EQ(harness.waits, (std::vector<double>{1, 2}));
}

TEST(AnthropicClientMessages, AStopDuringAWaitEndsTheCallWithCancelled)
{
    FakeMessagesServer fake;
    Harness harness;
    std::stop_source source;
    harness.onWait = [&](double seconds, std::stop_token stop) {
        source.request_stop(); // the user cancels while the client waits to retry
        sleepFor(seconds, stop);
    };
    fake.enqueueError(503, "api_error", "busy");
    EXPECT_THROW(harness.client(fake.baseURL())
                     .streamEvents(requestFor("claude-opus-5"), source.get_token()),
                 Cancelled);
    EXPECT_EQ(fake.requests().size(), 1u);
}

TEST(AnthropicClientMessages, DoneMarkersAndEmptyDataAreSkipped)
{
    FakeMessagesServer fake;
    Harness harness;
    const std::string withMarkers =
        "data:   [DONE]  \n\ndata: \n\n" + kTextReply + "data: [DONE]\n\n";
    fake.enqueueStream(withMarkers);
    EXPECT_EQ(drain(harness.client(fake.baseURL()).streamEvents(requestFor("claude-opus-5"))),
              eventsOf(kTextReply));
}

TEST(AnthropicClientMessages, MalformedDataEndsTheStreamAfterTheEventsBeforeIt)
{
    FakeMessagesServer fake;
    Harness harness;
    const std::string garbage = "{" + std::string(300, 'x');
    fake.enqueueStream(R"(data: {"type":"ping"})"
                       "\n\ndata: " +
                       garbage + "\n\n" + kTextReply);
    MessageEventStream stream =
        harness.client(fake.baseURL()).streamEvents(requestFor("claude-opus-5"));
    EXPECT_EQ(stream.next(), parse(R"({"type":"ping"})"));
    try {
        stream.next();
        FAIL() << "expected a stream error";
    } catch (const AnthropicError &error) {
        EXPECT_EQ(error.description(),
                  "Stream error: Malformed event data: " + garbage.substr(0, 200));
    }
    EXPECT_EQ(stream.next(), std::nullopt);
}

TEST(AnthropicClientMessages, ALastEventWithoutClosingBlankLineIsKept)
{
    FakeMessagesServer fake;
    Harness harness;
    fake.enqueue(ScriptedReply::streamed().write(R"(data: {"type":"message_stop"})"));
    EXPECT_EQ(drain(harness.client(fake.baseURL()).streamEvents(requestFor("claude-opus-5"))),
              std::vector<JSONValue>{parse(R"({"type":"message_stop"})")});
}

TEST(AnthropicClientMessages, AConnectionLostMidBodyEndsTheStreamWithTheTransportError)
{
    FakeMessagesServer fake;
    Harness harness;
    fake.enqueue(ScriptedReply::streamed()
                     .write("data: {\"type\":\"ping\"}\n\n")
                     .write("data: {\"type\":\"pi")
                     .drop());
    MessageEventStream stream =
        harness.client(fake.baseURL()).streamEvents(requestFor("claude-opus-5"));
    EXPECT_EQ(stream.next(), parse(R"({"type":"ping"})"));
    try {
        stream.next();
        FAIL() << "expected a transport error";
    } catch (const TransportError &error) {
        EXPECT_EQ(error.code(), TransportErrorCode::networkConnectionLost);
    }
}

TEST(AnthropicClientMessages, AConsumerThatStopsEndsTheNetworkRead)
{
    enum class Stop { dropStream, stopToken };
    for (Stop how : {Stop::dropStream, Stop::stopToken}) {
        FakeMessagesServer fake;
        Harness harness;
        // The first event, then the connection stays open until the client hangs up.
        fake.enqueue(
            ScriptedReply::streamed().write("data: {\"type\":\"ping\"}\n\n").awaitClientClose());
        const AnthropicClient client = harness.client(fake.baseURL());
        if (how == Stop::dropStream) {
            MessageEventStream stream = client.streamEvents(requestFor("claude-opus-5"));
            EXPECT_EQ(stream.next(), parse(R"({"type":"ping"})"));
        } else {
            std::stop_source source;
            std::latch firstEvent(1);
            std::jthread consumer([&] {
                MessageEventStream stream = client.streamEvents(requestFor("claude-opus-5"));
                EXPECT_EQ(stream.next(source.get_token()), parse(R"({"type":"ping"})"));
                firstEvent.count_down();
                EXPECT_THROW(stream.next(source.get_token()), Cancelled);
            });
            firstEvent.wait();
            source.request_stop();
        }
        EXPECT_TRUE(fake.server().waitForClientCloses(1));
    }
}

TEST(AnthropicClientMessages, EventsArriveBeforeTheReplyEnds)
{
    FakeMessagesServer fake;
    Harness harness;
    auto rest = std::make_shared<test::Pause>();
    const std::vector<std::string> events = test::sseEvents(kTextReply);
    ScriptedReply reply = ScriptedReply::streamed().write(events[0]).pause(rest);
    for (size_t i = 1; i < events.size(); ++i)
        reply.write(events[i]);
    fake.enqueue(reply);
    MessageEventStream stream =
        harness.client(fake.baseURL()).streamEvents(requestFor("claude-opus-5"));
    // The server holds back everything after the first event until it is read.
    EXPECT_EQ(stream.next(), eventsOf(kTextReply).front());
    EXPECT_TRUE(rest->waitUntilReached());
    rest->release();
    EXPECT_EQ(drain(std::move(stream)).size(), eventsOf(kTextReply).size() - 1);
}

TEST(AnthropicClientMessages, CompleteReportsDeltasAndAssemblesTheReply)
{
    FakeMessagesServer fake;
    Harness harness;
    fake.enqueueStream(test::loadFixture("messages/tool_use.sse"));
    std::string text;
    std::vector<ContentBlock> completed;
    const AssembledMessage message =
        harness.client(fake.baseURL())
            .complete(requestFor("claude-opus-5"), {}, [&](const StreamDelta &delta) {
                if (delta.kind == StreamDelta::Kind::text)
                    text += delta.piece;
                else if (delta.kind == StreamDelta::Kind::blockCompleted)
                    completed.push_back(delta.block);
            });
    EXPECT_EQ(text, "Okay, let's check the weather for San Francisco, CA:");
    EXPECT_EQ(completed, message.content);
    ASSERT_EQ(message.content.size(), 2u);
    const auto *call = message.content[1].as<ContentBlock::ToolUse>();
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->input, parse(R"({"location":"San Francisco, CA","unit":"fahrenheit"})"));
    EXPECT_EQ(message.stopReason, "tool_use");
}

TEST(AnthropicClientMessages, AnErrorEventInCompleteBecomesAStreamError)
{
    FakeMessagesServer fake;
    Harness harness;
    fake.enqueueStream(test::loadFixture("messages/overloaded_error.sse"));
    std::string text;
    try {
        harness.client(fake.baseURL())
            .complete(requestFor("claude-opus-5"), {},
                      [&](const StreamDelta &delta) { text += delta.piece; });
        FAIL() << "expected a stream error";
    } catch (const AnthropicError &error) {
        EXPECT_EQ(error, AnthropicError::stream("overloaded_error: Overloaded"));
    }
    EXPECT_EQ(text, "Let me ");
}

// ---- Local model server ----------------------------------------------------------------

TEST(AnthropicClientLocal, SendsThePlaceholderKeyWithoutBetasToTheLocalServer)
{
    FakeMessagesServer remote;
    FakeOllamaServer ollama({"llama3.2:latest"});
    Harness harness;
    harness.anthropicKey = std::nullopt;
    MessagesRequest request = requestFor("local:llama3.2");
    request.useFallbacks = true;
    request.effort = Effort::high;
    request.contextManagement = MessagesRequest::defaultContextManagement();

    const AssembledMessage message =
        harness.client(remote.baseURL(), ollama.baseURL()).complete(request);

    EXPECT_EQ(message.content,
              std::vector<ContentBlock>{ContentBlock::text("Hello from llama3.2")});
    EXPECT_EQ(harness.keyReads, 0);
    EXPECT_TRUE(remote.requests().empty());
    const auto received = ollama.requests();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].path, "/v1/messages");
    EXPECT_EQ(received[0].header("x-api-key"), "ollama");
    EXPECT_EQ(received[0].header("anthropic-beta"), std::nullopt);
    EXPECT_EQ(parse(received[0].body), request.body());
}

TEST(AnthropicClientLocal, AMissingModelIsReportedAtOnce)
{
    FakeOllamaServer ollama({"llama3.2:latest"});
    Harness harness;
    try {
        harness.client("http://127.0.0.1:9", ollama.baseURL())
            .streamEvents(requestFor("local:qwen3:8b"));
        FAIL() << "expected localModelUnavailable";
    } catch (const AnthropicError &error) {
        EXPECT_EQ(error, AnthropicError::localModelUnavailable(
                             "model not found — run `ollama pull qwen3:8b`"));
    }
    EXPECT_EQ(ollama.requests().size(), 1u);
    EXPECT_TRUE(harness.waits.empty());
}

TEST(AnthropicClientLocal, AnAbsentServerIsRetriedThenReportedAsUnavailable)
{
    test::RefusingPort port;
    Harness harness;
    try {
        harness.client("http://127.0.0.1:9", port.baseURL())
            .streamEvents(requestFor("local:llama3.2"));
        FAIL() << "expected localModelUnavailable";
    } catch (const AnthropicError &error) {
        EXPECT_EQ(error, AnthropicError::localModelUnavailable(
                             TransportError::describe(TransportErrorCode::cannotConnectToHost)));
    }
    EXPECT_EQ(harness.waits, (std::vector<double>{1, 2}));
}

// ---- Chat completions ------------------------------------------------------------------

const std::vector<std::string> kChatChunks = {
    R"({"id":"msg_same","model":"gpt-5","choices":[{"index":0,"delta":{"role":"assistant","content":"Hi "}}]})",
    R"({"id":"other","choices":[{"index":0,"delta":{"content":"there"}}]})",
    R"({"choices":[{"index":0,"delta":{"tool_calls":[{"index":0,"id":"call_1","type":"function","function":{"name":"get_weather","arguments":"{\"city\":"}}]}}]})",
    R"({"choices":[{"index":0,"delta":{"tool_calls":[{"index":0,"function":{"arguments":"\"Paris\"}"}}]}}]})",
    R"({"choices":[{"index":0,"delta":{},"finish_reason":"tool_calls"}]})",
    R"({"choices":[],"usage":{"prompt_tokens":10,"completion_tokens":5}})",
};

// The same reply as kChatChunks, in the messages protocol.
const std::string kSameReplyAsEvents =
    R"(data: {"type":"message_start","message":{"id":"msg_same","model":"gpt-5","usage":{"input_tokens":10,"output_tokens":1}}})"
    "\n\n"
    R"(data: {"type":"content_block_start","index":0,"content_block":{"type":"text","text":""}})"
    "\n\n"
    R"(data: {"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"Hi there"}})"
    "\n\n"
    R"(data: {"type":"content_block_stop","index":0})"
    "\n\n"
    R"(data: {"type":"content_block_start","index":1,"content_block":{"type":"tool_use","id":"call_1","name":"get_weather","input":{}}})"
    "\n\n"
    R"(data: {"type":"content_block_delta","index":1,"delta":{"type":"input_json_delta","partial_json":"{\"city\": \"Paris\"}"}})"
    "\n\n"
    R"(data: {"type":"content_block_stop","index":1})"
    "\n\n"
    R"(data: {"type":"message_delta","delta":{"stop_reason":"tool_use"},"usage":{"output_tokens":5}})"
    "\n\n"
    R"(data: {"type":"message_stop"})"
    "\n\n";

TEST(AnthropicClientChat, BothRoadsAssembleTheSameReply)
{
    FakeMessagesServer messages;
    FakeChatCompletionsServer chat;
    Harness harness;
    harness.secrets[SecretKey::openAIAPIKey] = "  sk-openai\n";
    harness.providerBase = chat.baseURL();
    messages.enqueueStream(kSameReplyAsEvents);
    chat.enqueueChunks(kChatChunks);
    const AnthropicClient client = harness.client(messages.baseURL());

    const AssembledMessage viaMessages = client.complete(requestFor("claude-opus-5"));
    const MessagesRequest chatRequest = requestFor("openai:gpt-5");
    const AssembledMessage viaChat = client.complete(chatRequest);

    EXPECT_EQ(viaChat, viaMessages);
    const std::vector<ContentBlock> expected = {
        ContentBlock::text("Hi there"),
        ContentBlock::toolUse("call_1", "get_weather", parse(R"({"city":"Paris"})"))};
    EXPECT_EQ(viaChat.content, expected);
    EXPECT_EQ(viaChat.usage.inputTokens, 10);
    EXPECT_EQ(viaChat.usage.outputTokens, 5);

    const auto received = chat.requests();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].method, "POST");
    EXPECT_EQ(received[0].path, "/v1/chat/completions");
    EXPECT_EQ(received[0].header("content-type"), "application/json");
    EXPECT_EQ(received[0].header("authorization"), "Bearer sk-openai");
    EXPECT_EQ(received[0].header("x-title"), "Ondrix");
    EXPECT_EQ(received[0].header("x-api-key"), std::nullopt);
    EXPECT_EQ(received[0].body,
              OpenAICompat::body(chatRequest, Provider::openAI(),
                                 OpenAICompat::defaultOptions(chatRequest, Provider::openAI()))
                  .jsonString(false));
}

TEST(AnthropicClientChat, AProviderWithoutKeySendsNothing)
{
    FakeChatCompletionsServer chat;
    Harness harness;
    harness.providerBase = chat.baseURL();
    harness.secrets[SecretKey::groqAPIKey] = " \t";
    for (const std::string model : {"openai:gpt-5", "groq:llama-4"}) {
        try {
            harness.client("http://127.0.0.1:9").streamEvents(requestFor(model));
            FAIL() << "expected missingProviderKey";
        } catch (const AnthropicError &error) {
            EXPECT_EQ(error, AnthropicError::missingProviderKey(Provider::forModel(model).name));
        }
    }
    EXPECT_TRUE(chat.requests().empty());
}

TEST(AnthropicClientChat, TheCustomProviderRunsWithoutAKey)
{
    FakeChatCompletionsServer chat;
    Harness harness;
    harness.providerBase = chat.baseURL();
    const AssembledMessage message =
        harness.client("http://127.0.0.1:9").complete(requestFor("custom:my-model"));
    EXPECT_EQ(message.content, std::vector<ContentBlock>{ContentBlock::text("OK")});
    const auto received = chat.requests();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].header("authorization"), std::nullopt);
    EXPECT_EQ(received[0].header("x-title"), "Ondrix");
    EXPECT_EQ(parse(received[0].body).string("model"), "my-model");
}

TEST(AnthropicClientChat, RefusedSettingsAreRelaxedFourTimesAtMost)
{
    FakeChatCompletionsServer chat;
    Harness harness;
    harness.providerBase = chat.baseURL();
    harness.secrets[SecretKey::openAIAPIKey] = "sk-openai";
    const std::string refusals[] = {
        "reasoning_effort is not supported with this model",
        "Unsupported parameter: 'max_completion_tokens'",
        "Unsupported parameter: 'max_tokens'",
        "stream_options is not supported",
        "Unsupported parameter: 'temperature'",
    };
    for (const std::string &message : refusals)
        chat.enqueueError(400,
                          FakeChatCompletionsServer::errorBody("invalid_request_error", message));
    MessagesRequest request = requestFor("openai:gpt-5");
    request.effort = Effort::xhigh;
    try {
        harness.client("http://127.0.0.1:9").streamEvents(request);
        FAIL() << "expected the fifth refusal";
    } catch (const AnthropicError &error) {
        EXPECT_EQ(error, AnthropicError::provider("OpenAI (GPT, Codex)", 400,
                                                  "invalid_request_error", refusals[4]));
    }
    EXPECT_TRUE(harness.waits.empty());
    const auto received = chat.requests();
    ASSERT_EQ(received.size(), 5u);
    const auto keys = [&](size_t i) {
        const JSONValue body = parse(received[i].body);
        return std::vector<bool>{
            body.find("reasoning_effort") != nullptr, body.find("max_completion_tokens") != nullptr,
            body.find("max_tokens") != nullptr, body.find("stream_options") != nullptr};
    };
    EXPECT_EQ(keys(0), (std::vector<bool>{true, true, false, true}));
    EXPECT_EQ(keys(1), (std::vector<bool>{false, true, false, true}));
    EXPECT_EQ(keys(2), (std::vector<bool>{false, false, true, true}));
    EXPECT_EQ(keys(3), (std::vector<bool>{false, false, false, true}));
    EXPECT_EQ(keys(4), (std::vector<bool>{false, false, false, false}));
}

TEST(AnthropicClientChat, TransientAnswersAreRetriedButASpentQuotaIsNot)
{
    struct Case
    {
        int status;
        std::string message;
        std::vector<std::pair<std::string, std::string>> headers;
        std::vector<double> waits; // empty: the error is thrown at once
    };
    const Case cases[] = {
        {429, "Rate limit reached", {}, {1}},
        {429, "You exceeded your current QuOtA", {}, {}},
        {503, "busy", {{"retry-after", "2.5"}}, {2.5}},
        {429, "slow", {{"retry-after", "45"}}, {30}},
        {400, "bad request body", {}, {}},
    };
    for (const Case &c : cases) {
        FakeChatCompletionsServer chat;
        Harness harness;
        harness.providerBase = chat.baseURL();
        harness.secrets[SecretKey::mistralAPIKey] = "key";
        chat.enqueueError(c.status, FakeChatCompletionsServer::errorBody("error", c.message),
                          c.headers);
        const AnthropicClient client = harness.client("http://127.0.0.1:9");
        if (c.waits.empty()) {
            EXPECT_THROW(client.streamEvents(requestFor("mistral:mistral-large-latest")),
                         AnthropicError)
                << c.message;
            EXPECT_EQ(chat.requests().size(), 1u) << c.message;
        } else {
            drain(client.streamEvents(requestFor("mistral:mistral-large-latest")));
            EXPECT_EQ(chat.requests().size(), 2u) << c.message;
        }
        EXPECT_EQ(harness.waits, c.waits) << c.message;
    }
}

TEST(AnthropicClientChat, ARefusedConnectionIsReportedAtOnce)
{
    test::RefusingPort port;
    Harness harness;
    harness.providerBase = port.baseURL() + "/v1";
    harness.secrets[SecretKey::deepseekAPIKey] = "key";
    try {
        harness.client("http://127.0.0.1:9").streamEvents(requestFor("deepseek:deepseek-chat"));
        FAIL() << "expected a provider error";
    } catch (const AnthropicError &error) {
        EXPECT_EQ(error,
                  AnthropicError::provider(
                      "DeepSeek", 0, "network",
                      "Couldn't reach 127.0.0.1: " +
                          TransportError::describe(TransportErrorCode::cannotConnectToHost)));
    }
    EXPECT_TRUE(harness.waits.empty());
}

TEST(AnthropicClientChat, DoneEndsTheReadingAndClosesTheConnection)
{
    FakeChatCompletionsServer chat;
    Harness harness;
    harness.providerBase = chat.baseURL();
    harness.secrets[SecretKey::openAIAPIKey] = "key";
    ScriptedReply reply = ScriptedReply::streamed();
    reply.write("data: " + kChatChunks[0] + "\n\n").write("data:  [DONE]  \n\n").awaitClientClose();
    chat.enqueue(reply);
    const std::vector<JSONValue> events =
        drain(harness.client("http://127.0.0.1:9").streamEvents(requestFor("openai:gpt-5")));
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), parse(R"({"type":"message_stop"})"));
    EXPECT_EQ(events[events.size() - 2].find("delta")->string("stop_reason"), "end_turn");
    EXPECT_TRUE(chat.server().waitForClientCloses(1));
}

TEST(AnthropicClientChat, AStreamWithoutDoneIsClosedAtItsEnd)
{
    FakeChatCompletionsServer chat;
    Harness harness;
    harness.providerBase = chat.baseURL();
    harness.secrets[SecretKey::openAIAPIKey] = "key";
    // The last chunk has no closing blank line either.
    chat.enqueue(
        ScriptedReply::streamed()
            .write("data: " + kChatChunks[0] + "\n\n")
            .write(R"(data: {"choices":[{"delta":{"content":"!"},"finish_reason":"length"}]})"));
    const AssembledMessage message =
        harness.client("http://127.0.0.1:9").complete(requestFor("openai:gpt-5"));
    EXPECT_EQ(message.content, std::vector<ContentBlock>{ContentBlock::text("Hi !")});
    EXPECT_EQ(message.stopReason, "max_tokens");
    EXPECT_EQ(message.id, "msg_same");
    EXPECT_EQ(message.model, "gpt-5");
}

TEST(AnthropicClient, AReplyWhoseBodyEndsBeforeTheReplyEndsIsCutOff)
{
    const std::vector<std::string> events = test::sseEvents(kTextReply);
    ASSERT_EQ(events.back(), "data: {\"type\":\"message_stop\"}\n\n");
    std::string withoutStop;
    for (size_t index = 0; index + 1 < events.size(); ++index)
        withoutStop += events[index];
    const std::vector<std::string> noFinish = {kChatChunks[0], kChatChunks[1]};
    struct Case
    {
        const char *label;
        bool chat;
        ScriptedReply reply;
        bool cutOff;
    };
    const Case cases[] = {
        {"messages: no message_stop", false, test::eventStreamReply(withoutStop), true},
        {"messages: message_stop", false, test::eventStreamReply(kTextReply), false},
        {"chat: neither a finish reason nor [DONE]", true,
         FakeChatCompletionsServer::chunkStream(noFinish, false), true},
        {"chat: [DONE] without a finish reason", true,
         FakeChatCompletionsServer::chunkStream(noFinish, true), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        FakeMessagesServer messages;
        FakeChatCompletionsServer chat;
        Harness harness;
        harness.providerBase = chat.baseURL();
        harness.secrets[SecretKey::openAIAPIKey] = "key";
        (c.chat ? chat.server() : messages.server())
            .enqueue("POST", c.chat ? chat.chatPath() : "/v1/messages", c.reply);
        std::string text;
        std::optional<AnthropicError> failure;
        try {
            harness.client(messages.baseURL())
                .complete(requestFor(c.chat ? "openai:gpt-5" : "claude-opus-5"), {},
                          [&](const StreamDelta &delta) { text += delta.piece; });
        } catch (const AnthropicError &error) {
            failure = error;
        }
        // What arrived was shown as it came, either way.
        EXPECT_EQ(text, c.chat ? "Hi there" : "Hello");
        if (c.cutOff) {
            ASSERT_TRUE(failure);
            EXPECT_EQ(*failure, AnthropicError::incomplete());
            EXPECT_EQ(failure->description(), "The reply was cut off before it was complete.");
            EXPECT_FALSE(failure->isRetryable());
        } else {
            EXPECT_FALSE(failure) << failure->description();
        }
    }
}

TEST(AnthropicClient, AnErrorAnswerIsReadNoFurtherThanOneMebibyte)
{
    constexpr size_t kMiB = 1024 * 1024;
    constexpr size_t kChunks = 64; // a 64 MiB error page in one line, were it all read
    for (const bool chat : {false, true}) {
        SCOPED_TRACE(chat ? "chat" : "messages");
        test::RawSocketServer server;
        Harness harness;
        harness.providerBase = server.baseURL();
        harness.secrets[SecretKey::openAIAPIKey] = "key";
        size_t chunksSent = 0;
        std::jthread serverSide([&] {
            auto connection = server.accept();
            ASSERT_TRUE(connection);
            connection->readRequestHead();
            connection->write("HTTP/1.1 400 Bad Request\r\nContent-Type: text/html\r\n"
                              "Transfer-Encoding: chunked\r\n\r\n");
            const std::string chunk(kMiB, 'x');
            while (chunksSent < kChunks && connection->writeChunk(chunk))
                ++chunksSent;
            connection->finishChunks();
        });
        try {
            harness.client(server.baseURL())
                .streamEvents(requestFor(chat ? "openai:gpt-5" : "claude-opus-5"));
            ADD_FAILURE() << "expected an error";
        } catch (const AnthropicError &error) {
            EXPECT_EQ(error.status(), 400);
            EXPECT_EQ(error.message(), std::string(500, 'x'));
        }
        serverSide.join();
        // The client hung up once it had its mebibyte; socket buffers hold a few more.
        EXPECT_LT(chunksSent, kChunks);
    }
}

TEST(AnthropicClientChat, ErrorChunksAndMalformedDataEndTheStream)
{
    const std::string garbage = "<html>" + std::string(300, 'y');
    const std::pair<std::string, std::string> cases[] = {
        {R"({"error":{"message":"boom","type":"server_error"}})",
         "Stream error: OpenAI (GPT, Codex): boom"},
        {R"({"error":{"code":5}})", R"(Stream error: OpenAI (GPT, Codex): {"code":5})"},
        {garbage, "Stream error: Malformed OpenAI (GPT, Codex) event: " + garbage.substr(0, 200)},
    };
    for (const auto &[data, text] : cases) {
        FakeChatCompletionsServer chat;
        Harness harness;
        harness.providerBase = chat.baseURL();
        harness.secrets[SecretKey::openAIAPIKey] = "key";
        chat.enqueueChunks({kChatChunks[0], R"({"error":null,"choices":[]})", data});
        MessageEventStream stream =
            harness.client("http://127.0.0.1:9").streamEvents(requestFor("openai:gpt-5"));
        // message start, text start, text delta: a null "error" is no error.
        for (int i = 0; i < 3; ++i)
            EXPECT_NE(stream.next(), std::nullopt);
        try {
            stream.next();
            FAIL() << "expected a stream error for " << data;
        } catch (const AnthropicError &error) {
            EXPECT_EQ(error.kind(), AnthropicError::Kind::stream);
            EXPECT_EQ(error.description(), text);
        }
        EXPECT_EQ(stream.next(), std::nullopt);
    }
}

} // namespace
} // namespace ondrix
