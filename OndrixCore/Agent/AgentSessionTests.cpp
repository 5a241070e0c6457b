#include "OndrixCore/Agent/AgentSession.h"
#include "OndrixCore/Foundation/URLSessionTransport.h"
#include "tests/support/FakeModelServers.h"
#include "tests/support/FakeTools.h"
#include "tests/support/Fixtures.h"
#include "tests/support/ReplyStream.h"

#include <gtest/gtest.h>
#include <latch>

using namespace ondrix;
using ondrix::test::FakeMessagesServer;
using ondrix::test::FakeTool;
using ondrix::test::Pause;
using ondrix::test::RecordingApprover;
using ondrix::test::ReplyStream;
using ondrix::test::ScriptedReply;

namespace {

std::string describe(const AgentEvent &event)
{
    switch (event.kind) {
    case AgentEvent::Kind::textDelta:
        return "text " + event.text;
    case AgentEvent::Kind::thinkingSummary:
        return "thinking " + event.text;
    case AgentEvent::Kind::toolStarted:
        return "started " + event.id + " " + event.name;
    case AgentEvent::Kind::toolFinished:
        return "done " + event.id + (event.isError ? " error: " : ": ") + event.summary;
    case AgentEvent::Kind::webSearch:
        return "search " + event.text;
    case AgentEvent::Kind::turnCompleted:
        return "turn " + event.text;
    case AgentEvent::Kind::refusal:
        return "refusal " + event.text;
    case AgentEvent::Kind::error:
        return "error " + event.text;
    case AgentEvent::Kind::finished:
        return "finished " + event.text;
    }
    return "?";
}

// Reads the stream to its end.
std::vector<std::string> collect(Channel<AgentEvent> &events)
{
    std::vector<std::string> result;
    while (std::optional<AgentEvent> event = events.next())
        result.push_back(describe(*event));
    return result;
}

// Reads until an event described as `wanted` (included).
std::vector<std::string> readUntil(Channel<AgentEvent> &events, const std::string &wanted)
{
    std::vector<std::string> result;
    while (std::optional<AgentEvent> event = events.next()) {
        result.push_back(describe(*event));
        if (result.back() == wanted)
            return result;
    }
    ADD_FAILURE() << "stream ended before " << wanted;
    return result;
}

std::string describe(const ContentBlock &block)
{
    if (std::optional<std::string> text = block.textValue())
        return "'" + *text + "'";
    if (const auto *use = block.as<ContentBlock::ToolUse>())
        return "use " + use->id;
    if (const auto *result = block.as<ContentBlock::ToolResult>()) {
        std::string text = "result " + result->toolUseID + (result->isError ? " error" : "");
        for (const ToolResultContent &item : result->content)
            text += " '" + item.text + "'";
        return text;
    }
    if (block.kind() == ContentBlock::Kind::image)
        return "image";
    return "other";
}

// One line per message: its role and its blocks.
std::vector<std::string> describe(const std::vector<MessageParam> &history)
{
    std::vector<std::string> lines;
    for (const MessageParam &message : history) {
        std::string line = toString(message.role) + ":";
        for (const ContentBlock &block : message.content)
            line += " " + describe(block);
        lines.push_back(line);
    }
    return lines;
}

// A session on the fake model server, with a registry and an approver the test fills.
struct Harness
{
    explicit Harness(int64_t maxIterations = 25)
    {
        const URL base = *URL::parse(server.baseURL());
        client = std::make_shared<AnthropicClient>(
            [] { return std::optional<std::string>("sk-ant-test"); },
            std::make_shared<URLSessionTransport>(), base, base, AnthropicClient::SecretLookup(),
            AnthropicClient::ProviderBaseURL(), 0, [](double, std::stop_token) {});
        session = std::make_unique<AgentSession>(
            client, registry,
            AgentConfiguration{"claude-opus-5", Effort::medium, 4096, false, maxIterations},
            "You are a test.", approver);
    }

    Channel<AgentEvent> run(const std::string &prompt) { return session->run(prompt, {}, {}); }

    // The JSON body of the n-th model request.
    JSONValue request(size_t index) const
    {
        return JSONValue::parse(server.requests().at(index).body);
    }

    FakeMessagesServer server; // first: outlives the session's connections
    std::shared_ptr<ToolRegistry> registry = std::make_shared<ToolRegistry>();
    std::shared_ptr<RecordingApprover> approver = std::make_shared<RecordingApprover>(true);
    std::shared_ptr<AnthropicClient> client;
    std::unique_ptr<AgentSession> session;
};

// A reply stream that stops after `sent` events and holds the connection until the client
// hangs up.
ScriptedReply heldAfter(const ReplyStream &reply, size_t sent)
{
    ScriptedReply scripted = ScriptedReply::streamed(200);
    scripted.header("Content-Type", "text/event-stream");
    const std::vector<std::string> events = reply.events();
    for (size_t index = 0; index < sent; ++index)
        scripted.write(events[index]);
    return scripted.awaitClientClose();
}

// A reply stream that stops after `sent` events until `pause` is released.
ScriptedReply pausedAfter(const ReplyStream &reply, size_t sent, std::shared_ptr<Pause> pause)
{
    ScriptedReply scripted = ScriptedReply::streamed(200);
    scripted.header("Content-Type", "text/event-stream");
    const std::vector<std::string> events = reply.events();
    for (size_t index = 0; index < events.size(); ++index) {
        if (index == sent)
            scripted.pause(pause);
        scripted.write(events[index]);
    }
    return scripted;
}

// The reply's events without its closing message_stop, as a connection cut at that point
// delivers them.
std::string withoutMessageStop(const ReplyStream &reply)
{
    std::vector<std::string> events = reply.events();
    events.pop_back();
    std::string text;
    for (const std::string &event : events)
        text += event;
    return text;
}

} // namespace

TEST(AgentSession, EachStopReasonEndsTheRunWithItsEventsAndHistory)
{
    struct Case
    {
        const char *label;
        int64_t maxIterations;
        std::vector<std::string> replies; // server-sent-event texts, one per request
        std::vector<std::string> events;
        std::vector<std::string> history;
    };
    const std::string pause =
        ReplyStream().serverWebSearch("srv1", "weather").stop("pause_turn").sse();
    const Case cases[] = {
        {"tool use at the last allowed step",
         1,
         {ReplyStream()
              .text("Checking")
              .toolUse("t1", "echo", R"({"x":1})")
              .stop("tool_use")
              .sse()},
         {"text Checking", "turn tool_use", "started t1 echo", "done t1: echo done",
          "error Stopped after 1 steps.", "finished Checking"},
         {"user: 'Go'", "assistant: 'Checking' use t1", "user: result t1 'echo done'"}},
        {"six pause turns",
         10,
         {pause, pause, pause, pause, pause, pause},
         {"search weather", "turn pause_turn", "search weather", "turn pause_turn",
          "search weather", "turn pause_turn", "search weather", "turn pause_turn",
          "search weather", "turn pause_turn", "search weather", "turn pause_turn",
          "error Stopped after too many long-running server tool continuations.", "finished "},
         {"user: 'Go'", "assistant: other", "assistant: other", "assistant: other",
          "assistant: other", "assistant: other", "assistant: other"}},
        {"pause turns stop at the step limit",
         3,
         {pause, pause, pause},
         {"search weather", "turn pause_turn", "search weather", "turn pause_turn",
          "search weather", "turn pause_turn", "error Stopped after 3 steps.", "finished "},
         {"user: 'Go'", "assistant: other", "assistant: other", "assistant: other"}},
        {"max tokens with two calls",
         25,
         {ReplyStream()
              .text("Half")
              .toolUse("t1", "echo", "{}")
              .toolUse("t2", "echo", R"({"y":)")
              .stop("max_tokens")
              .sse()},
         {"text Half", "turn max_tokens",
          "error The response hit the length limit and was cut off.", "finished Half"},
         {"user: 'Go'", "assistant: 'Half' use t1 use t2",
          "user: result t1 error 'Response was cut off before this tool could run.' result t2 "
          "error 'Response was cut off before this tool could run.'"}},
        {"refusal after streamed text",
         25,
         {ReplyStream().text("Sure, here is").refusal(std::string("Declined by policy.")).sse()},
         {"text Sure, here is", "turn refusal", "refusal Declined by policy.",
          "finished I can't help with that request."},
         {"user: 'Go'", "assistant: 'I can't help with that request.'"}},
        {"refusal without an explanation",
         25,
         {ReplyStream().refusal(std::nullopt).sse()},
         {"turn refusal", "refusal Claude declined to help with this request.",
          "finished I can't help with that request."},
         {"user: 'Go'", "assistant: 'I can't help with that request.'"}},
        {"no stop reason",
         25,
         {ReplyStream()
              .thinking("hmm")
              .text(std::vector<std::string>{"Hel", "lo"})
              .stop(std::nullopt)
              .sse()},
         {"thinking hmm", "text Hel", "text lo", "turn end_turn", "finished Hello"},
         {"user: 'Go'", "assistant: other 'Hello'"}},
        {"no content blocks",
         25,
         {ReplyStream().sse()},
         {"turn end_turn", "finished "},
         {"user: 'Go'", "assistant: ''"}},
        {"blank text keeps the earlier answer",
         25,
         {ReplyStream().text("Answer").toolUse("t1", "echo", "{}").stop("tool_use").sse(),
          ReplyStream().text(" \n ").sse()},
         {"text Answer", "turn tool_use", "started t1 echo", "done t1: echo done", "text  \n ",
          "turn end_turn", "finished Answer"},
         {"user: 'Go'", "assistant: 'Answer' use t1", "user: result t1 'echo done'",
          "assistant: ' \n '"}},
        {"an error event from the provider",
         25,
         {ondrix::test::loadFixture("messages/overloaded_error.sse")},
         {"text Let me ", "error Stream error: overloaded_error: Overloaded", "finished "},
         {"user: 'Go'"}},
        {"a step limit of 0", 0, {}, {"error Stopped after 0 steps.", "finished "}, {"user: 'Go'"}},
        {"a reply whose stream ends before its end",
         25,
         {ReplyStream().text("Answer").toolUse("t1", "echo", "{}").stop("tool_use").sse(),
          withoutMessageStop(ReplyStream().text("Half of it").stop("end_turn"))},
         {"text Answer", "turn tool_use", "started t1 echo", "done t1: echo done",
          "text Half of it", "error The reply was cut off before it was complete.",
          "finished Answer"},
         {"user: 'Go'", "assistant: 'Answer' use t1", "user: result t1 'echo done'"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        Harness harness(c.maxIterations);
        harness.registry->registerTool(std::make_shared<FakeTool>("echo", ToolRisk::readOnly));
        for (const std::string &reply : c.replies)
            harness.server.enqueueStream(reply);

        Channel<AgentEvent> events = harness.run("Go");
        EXPECT_EQ(collect(events), c.events);
        EXPECT_EQ(describe(harness.session->history()), c.history);
        EXPECT_EQ(harness.server.requests().size(), c.replies.size());
        EXPECT_FALSE(harness.session->isRunning());
    }
}

TEST(AgentSession, RequestsCarryTheSettingsAndToolResultsOfTheConversation)
{
    Harness harness;
    harness.registry->registerTool(std::make_shared<FakeTool>("echo", ToolRisk::readOnly));
    harness.session->setContextProvider(
        [](std::stop_token) { return std::string("<context>now</context>"); });
    harness.server.enqueueStream(
        ReplyStream().toolUse("t1", "echo", R"({"v":2})").stop("tool_use").usage(100, 20).sse());
    harness.server.enqueueStream(ReplyStream().text("Done").usage(150, 30).sse());

    Channel<AgentEvent> events =
        harness.session->run("Look", {ToolResultContent::makeImage("AAAA", "image/png")}, {});
    EXPECT_EQ(collect(events).back(), "finished Done");

    EXPECT_EQ(describe(harness.session->history()),
              (std::vector<std::string>{"user: '<context>now</context>' image 'Look'",
                                        "assistant: use t1", "user: result t1 'echo done'",
                                        "assistant: 'Done'"}));
    const JSONValue first = harness.request(0);
    ASSERT_NE(first.find("system"), nullptr);
    EXPECT_EQ(first.find("system")->at(0)->string("text"), "You are a test.");
    EXPECT_EQ(first.integer("max_tokens"), 4096);
    ASSERT_NE(first.find("tools"), nullptr);
    EXPECT_EQ(first.find("tools")->at(0)->string("name"), "echo");
    EXPECT_NE(first.find("context_management"), nullptr);
    // The second step sends the tool result back.
    const JSONValue second = harness.request(1);
    const JSONValue *messages = second.find("messages");
    ASSERT_NE(messages, nullptr);
    EXPECT_EQ(messages->at(2)->find("content")->at(0)->string("tool_use_id"), "t1");

    // Without tools there is no context management; an empty context adds no block.
    harness.registry->unregisterTool("echo");
    harness.session->setContextProvider([](std::stop_token) { return std::string(); });
    harness.server.enqueueStream(ReplyStream().text("Again").usage(1, 2).sse());
    Channel<AgentEvent> more = harness.run("More");
    collect(more);
    EXPECT_EQ(harness.request(2).find("context_management"), nullptr);
    EXPECT_EQ(describe(harness.session->history()).back(), "assistant: 'Again'");
    EXPECT_EQ(describe(harness.session->history()).at(4), "user: 'More'");

    EXPECT_EQ(harness.session->totalUsage(), (Usage{251, 52, 0, 0}));
    harness.session->reset();
    EXPECT_EQ(harness.session->totalUsage(), Usage{});
    EXPECT_TRUE(harness.session->history().empty());
}

TEST(AgentSession, NextPromptJoinsAHistoryThatEndsWithToolResults)
{
    Harness harness(1);
    harness.registry->registerTool(std::make_shared<FakeTool>("echo", ToolRisk::readOnly));
    harness.server.enqueueStream(ReplyStream().toolUse("t1", "echo", "{}").stop("tool_use").sse());
    Channel<AgentEvent> first = harness.run("One");
    EXPECT_EQ(collect(first).back(), "finished ");
    harness.server.enqueueStream(ReplyStream().text("Two done").sse());
    Channel<AgentEvent> second = harness.run("Two");
    EXPECT_EQ(collect(second).back(), "finished Two done");
    EXPECT_EQ(
        describe(harness.session->history()),
        (std::vector<std::string>{"user: 'One'", "assistant: use t1",
                                  "user: result t1 'echo done' 'Two'", "assistant: 'Two done'"}));
}

TEST(AgentSession, CancelWhileTheReplyStreamsKeepsOnlyTheFinishedTurns)
{
    Harness harness;
    harness.registry->registerTool(std::make_shared<FakeTool>("echo", ToolRisk::readOnly));
    harness.server.enqueueStream(
        ReplyStream().text("Earlier").toolUse("t1", "echo", "{}").stop("tool_use").sse());
    harness.server.enqueue(heldAfter(ReplyStream().text("Partial"), 3));

    Channel<AgentEvent> events = harness.run("Go");
    readUntil(events, "text Partial");
    harness.session->cancel();
    EXPECT_EQ(collect(events), (std::vector<std::string>{"finished Earlier"}));
    EXPECT_TRUE(harness.server.server().waitForClientCloses(1));
    EXPECT_EQ(describe(harness.session->history()),
              (std::vector<std::string>{"user: 'Go'", "assistant: 'Earlier' use t1",
                                        "user: result t1 'echo done'"}));
    EXPECT_FALSE(harness.session->isRunning());
}

TEST(AgentSession, DroppingTheStreamStopsItsRunAndClosesTheConnection)
{
    Harness harness;
    harness.registry->registerTool(std::make_shared<FakeTool>("echo", ToolRisk::readOnly));
    harness.server.enqueueStream(
        ReplyStream().text("Earlier").toolUse("t1", "echo", "{}").stop("tool_use").sse());
    harness.server.enqueue(heldAfter(ReplyStream().text("Partial"), 3));
    {
        Channel<AgentEvent> events = harness.run("Go");
        readUntil(events, "text Partial");
    }
    // The stop came before the connection closed, so once it has closed the run can no longer
    // store the interrupted reply.
    EXPECT_TRUE(harness.server.server().waitForClientCloses(1));
    EXPECT_EQ(describe(harness.session->history()),
              (std::vector<std::string>{"user: 'Go'", "assistant: 'Earlier' use t1",
                                        "user: result t1 'echo done'"}));
    EXPECT_EQ(harness.server.requests().size(), 2u);
}

TEST(AgentSession, SecondRunIsRefusedAndDroppingItsStreamLeavesTheFirstRunning)
{
    Harness harness;
    std::latch release(1);
    harness.registry->registerTool(std::make_shared<FakeTool>(
        "wait", ToolRisk::readOnly, [&](const JSONValue &, const ToolContext &) {
            release.wait();
            return ToolOutput::text("waited");
        }));
    harness.server.enqueueStream(ReplyStream().toolUse("t1", "wait", "{}").stop("tool_use").sse());
    harness.server.enqueueStream(ReplyStream().text("All done").sse());

    Channel<AgentEvent> first = harness.run("First");
    readUntil(first, "started t1 wait");
    {
        Channel<AgentEvent> second = harness.run("Second");
        EXPECT_EQ(collect(second),
                  (std::vector<std::string>{"error Still working on the previous request.",
                                            "finished "}));
    }
    {
        Channel<AgentEvent> dropped = harness.run("Third"); // dropped unread
    }
    EXPECT_TRUE(harness.session->isRunning());
    release.count_down();

    EXPECT_EQ(collect(first), (std::vector<std::string>{"done t1: waited", "text All done",
                                                        "turn end_turn", "finished All done"}));
    EXPECT_EQ(describe(harness.session->history()),
              (std::vector<std::string>{"user: 'First'", "assistant: use t1",
                                        "user: result t1 'waited'", "assistant: 'All done'"}));
}

TEST(AgentSession, ResetRunLeavesTheNewConversationUntouched)
{
    Harness harness;
    std::latch entered(1);
    std::latch release(1);
    // A slow tool that finishes whether or not the run was stopped.
    harness.registry->registerTool(std::make_shared<FakeTool>(
        "slow", ToolRisk::readOnly, [&](const JSONValue &, const ToolContext &) {
            entered.count_down();
            release.wait();
            return ToolOutput::text("late result");
        }));
    harness.server.enqueueStream(
        ReplyStream().toolUse("t1", "slow", "{}").stop("tool_use").usage(500, 50).sse());

    Channel<AgentEvent> old = harness.run("Old question");
    entered.wait();
    harness.session->reset();
    EXPECT_FALSE(harness.session->isRunning());
    EXPECT_TRUE(harness.session->history().empty());
    EXPECT_EQ(harness.session->totalUsage(), Usage{});

    // The new run waits in the middle of its reply while the old one finishes its tool.
    auto midReply = std::make_shared<Pause>();
    harness.server.enqueue(pausedAfter(ReplyStream().text("New answer").usage(7, 3), 2, midReply));
    Channel<AgentEvent> fresh = harness.run("New question");
    EXPECT_TRUE(midReply->waitUntilReached());
    release.count_down();
    EXPECT_EQ(collect(old), (std::vector<std::string>{"turn tool_use", "started t1 slow",
                                                      "done t1: late result", "finished "}));
    midReply->release();
    EXPECT_EQ(collect(fresh), (std::vector<std::string>{"text New answer", "turn end_turn",
                                                        "finished New answer"}));

    EXPECT_EQ(describe(harness.session->history()),
              (std::vector<std::string>{"user: 'New question'", "assistant: 'New answer'"}));
    EXPECT_EQ(harness.session->totalUsage(), (Usage{7, 3, 0, 0}));
    EXPECT_EQ(harness.server.requests().size(), 2u);
}

TEST(AgentSession, DroppingTheStreamOfAForgottenRunLeavesTheNewRunAlone)
{
    Harness harness;
    std::latch entered(1);
    std::latch release(1);
    harness.registry->registerTool(std::make_shared<FakeTool>(
        "slow", ToolRisk::readOnly, [&](const JSONValue &, const ToolContext &) {
            entered.count_down();
            release.wait();
            return ToolOutput::text("late result");
        }));
    harness.server.enqueueStream(ReplyStream().toolUse("t1", "slow", "{}").stop("tool_use").sse());

    auto old = std::make_unique<Channel<AgentEvent>>(harness.run("Old question"));
    entered.wait();
    harness.session->reset();
    auto midReply = std::make_shared<Pause>();
    harness.server.enqueue(pausedAfter(ReplyStream().text("New answer"), 2, midReply));
    Channel<AgentEvent> fresh = harness.run("New question");
    EXPECT_TRUE(midReply->waitUntilReached());

    old.reset(); // the old run's reader goes away while the new run streams
    midReply->release();
    EXPECT_EQ(collect(fresh), (std::vector<std::string>{"text New answer", "turn end_turn",
                                                        "finished New answer"}));
    release.count_down();
}

TEST(AgentSession, ARunStartedAsSoonAsFinishedIsReadIsNeverRefused)
{
    constexpr int kRuns = 500;
    Harness harness;
    for (int index = 0; index < kRuns; ++index)
        harness.server.enqueueStream(ReplyStream().text("Answer " + std::to_string(index)).sse());

    Channel<AgentEvent> events = harness.run("Prompt 0");
    for (int index = 0; index < kRuns; ++index) {
        std::vector<std::string> seen;
        while (std::optional<AgentEvent> event = events.next()) {
            seen.push_back(describe(*event));
            if (event->kind == AgentEvent::Kind::finished)
                break;
        }
        ASSERT_EQ(seen.back(), "finished Answer " + std::to_string(index)) << "run " << index;
        ASSERT_FALSE(harness.session->isRunning()) << "run " << index;
        // The next prompt goes out on `finished`, before this stream has even ended.
        if (index + 1 < kRuns)
            events = harness.run("Prompt " + std::to_string(index + 1));
    }
    EXPECT_EQ(harness.server.requests().size(), static_cast<size_t>(kRuns));
}

TEST(AgentSession, StopWhileTheApproverAsksCancelsTheCall)
{
    Harness harness;
    auto write = std::make_shared<FakeTool>("write", ToolRisk::sideEffect);
    harness.registry->registerTool(write);
    // Holds the question until the run is stopped, then says yes too late.
    auto approver = std::make_shared<RecordingApprover>(true, true);
    harness.session->setApprover(approver);
    harness.server.enqueueStream(ReplyStream().toolUse("t1", "write", "{}").stop("tool_use").sse());

    Channel<AgentEvent> events = harness.run("Write it");
    approver->reached().wait();
    harness.session->cancel();
    EXPECT_EQ(collect(events),
              (std::vector<std::string>{"turn tool_use", "started t1 write",
                                        "done t1 error: Cancelled by user.", "finished "}));
    EXPECT_TRUE(write->inputs().empty());
    EXPECT_EQ(describe(harness.session->history()).back(),
              "user: result t1 error 'Cancelled by user.'");
    EXPECT_EQ(harness.server.requests().size(), 1u);
}

TEST(AgentSession, DestroyingTheSessionEndsARunWaitingForApproval)
{
    Harness harness;
    harness.registry->registerTool(std::make_shared<FakeTool>("write", ToolRisk::irreversible));
    auto approver = std::make_shared<RecordingApprover>(true, true);
    harness.session->setApprover(approver);
    harness.server.enqueueStream(ReplyStream().toolUse("t1", "write", "{}").stop("tool_use").sse());

    Channel<AgentEvent> events = harness.run("Write it");
    approver->reached().wait();
    harness.session.reset(); // must not hang on the pending question
    const std::vector<std::string> seen = collect(events);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), "finished ");
}

#ifndef NDEBUG
TEST(AgentSessionDeathTest, DestroyingTheSessionFromInsideItsOwnRunAsserts)
{
    // Its run would go on touching the session it just destroyed.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            Harness harness;
            std::latch returned(1);
            harness.registry->registerTool(std::make_shared<FakeTool>(
                "close_chat", ToolRisk::readOnly, [&](const JSONValue &, const ToolContext &) {
                    harness.session.reset(); // a single call runs on the run's own thread
                    returned.count_down();
                    return ToolOutput::text("closed");
                }));
            harness.server.enqueueStream(
                ReplyStream().toolUse("t1", "close_chat", "{}").stop("tool_use").sse());
            Channel<AgentEvent> events = harness.run("Close this chat");
            returned.wait();
        },
        "must not be destroyed on one of its own threads");
}
#endif
