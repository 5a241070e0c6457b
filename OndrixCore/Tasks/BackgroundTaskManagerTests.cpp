#include "OndrixCore/Foundation/Text.h"
#include "OndrixCore/Tasks/BackgroundTaskManager.h"
#include "tests/support/FailingWrites.h"
#include "tests/support/TempDir.h"

#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <latch>
#include <set>

namespace ondrix {
namespace {

// Declared ahead because a started run points to its runner, while the runner itself builds
// started runs.
class FakeRunner;

// One run as the test sees it: what the manager asked for, and the stream to script.
struct StartedRun
{
    std::string prompt;
    // A copy of what the manager passed to run(), so a test can still look at the task id and the
    // stop token after the manager is gone.
    ToolContext context;
    ChannelSender<AgentEvent> events;
    std::shared_ptr<FakeRunner> runner;

    // Sends the events, then ends the stream.
    void finish(std::vector<AgentEvent> script) const
    {
        // The script was taken by value, so its events can be moved out while a caller's table,
        // such as the cases of the end status test, keeps its own.
        for (auto &event : script)
            events.push(std::move(event));
        // The end of the stream is what ends the run. A finished event alone only changes the
        // record, and a stream that finishes without events ends its task as succeeded.
        events.finish();
    }
};

// A runner whose stream the test writes. A prompt of "run fails" makes run() throw.
// It reaches the test's channel weakly: a started run buffered in that channel holds the runner,
// and the runner must not keep its own channel alive.
class FakeRunner final : public AgentRunning, public std::enable_shared_from_this<FakeRunner>
{
public:
    explicit FakeRunner(std::weak_ptr<ChannelSender<StartedRun>> started)
        : m_started(std::move(started))
    {}

    Channel<AgentEvent> run(const std::string &prompt, const std::vector<ToolResultContent> &,
                            const ToolContext &context) override
    {
        // Throws before the run is announced in the test's channel, so a test that uses this
        // prompt must wait for the completed task and not for a run: nextRun() would block.
        if (prompt == "run fails")
            throw Error("The model is unavailable.");
        Channel<AgentEvent> events;
        // shared_from_this() needs a runner that a shared_ptr already owns, which the factories
        // here ensure with make_shared. The sender goes along with the run, so the stream outlives
        // this call for as long as somebody holds that run.
        if (const auto started = m_started.lock())
            started->push(StartedRun{prompt, context, events.sender(), shared_from_this()});
        return events;
    }

    void cancel() override
    {
        ++cancels;
        if (onCancel)
            onCancel();
    }

    // Atomic because the manager can be cancelling on another thread than the one on which the
    // test reads the count.
    std::atomic<int> cancels = 0;
    std::function<void()> onCancel; // set by the test before it cancels

private:
    std::weak_ptr<ChannelSender<StartedRun>> m_started;
};

// A runner whose whole stream is written by `script` before run() returns it.
class ScriptedRunner final : public AgentRunning
{
public:
    explicit ScriptedRunner(std::function<void(const ChannelSender<AgentEvent> &)> script)
        : m_script(std::move(script))
    {}

    Channel<AgentEvent> run(const std::string &, const std::vector<ToolResultContent> &,
                            const ToolContext &) override
    {
        Channel<AgentEvent> events;
        // The channel keeps what is sent before anybody reads, so the worker finds the whole
        // answer waiting when run() returns.
        m_script(events.sender());
        return events;
    }

    // The stream is already written when run() returns, so there is nothing left to interrupt.
    void cancel() override {}

private:
    std::function<void(const ChannelSender<AgentEvent> &)> m_script;
};

class BackgroundTaskManagerTest : public ::testing::Test
{
protected:
    // Makes a manager that gives each task its own FakeRunner and reports ended tasks to
    // `completed`. This reporting handler is registered first, so handlers that a test adds later
    // run after the record has been pushed: a test that has seen nextCompleted() return still has
    // to wait for those.
    std::unique_ptr<BackgroundTaskManager>
    makeManager(int64_t limit, std::optional<std::filesystem::path> file = std::nullopt)
    {
        auto manager = std::make_unique<BackgroundTaskManager>(
            limit, std::move(file),
            [sender = std::weak_ptr(startedSender)](const AgentConfiguration &)
                -> std::shared_ptr<AgentRunning> { return std::make_shared<FakeRunner>(sender); });
        // The handler owns its sender. Once the manager is destroyed that sender is gone,
        // `completed` finishes and next() gives nothing instead of blocking, which the tests that
        // destroy their manager early depend on.
        manager->onCompletion(
            [sender = completed.sender()](const TaskSnapshot &record) { sender.push(record); });
        return manager;
    }

    // Takes the prompt before the title, the other way round than start(), because tests tell
    // their runs apart by the prompt that the runner reports.
    TaskSnapshot startTask(BackgroundTaskManager &manager, const std::string &prompt,
                           const std::string &title = "Task")
    {
        return manager.start(title, prompt, TaskOrigin::user(), AgentConfiguration::background());
    }

    // The next run the manager started.
    StartedRun nextRun() { return started.next().value(); }
    // The next task that ended, as its completion handlers saw it.
    TaskSnapshot nextCompleted() { return completed.next().value(); }

    // Must stand before startedSender, which is made from it when the fixture is constructed.
    Channel<StartedRun> started;
    const std::shared_ptr<ChannelSender<StartedRun>> startedSender =
        std::make_shared<ChannelSender<StartedRun>>(started.sender());
    Channel<TaskSnapshot> completed;
};

// Both ways in are covered: 0 and -3 given to the constructor and -1 given to the setter read back
// as 1. A limit of 0 would leave queued tasks waiting for ever.
TEST_F(BackgroundTaskManagerTest, LimitIsAtLeastOne)
{
    for (int64_t limit : {int64_t{0}, int64_t{-3}})
        EXPECT_EQ(makeManager(limit)->maxConcurrent(), 1);
    auto manager = makeManager(4);
    manager->setMaxConcurrent(-1);
    EXPECT_EQ(manager->maxConcurrent(), 1);
}

TEST_F(BackgroundTaskManagerTest, RunsAtMostTheLimitAndStartsQueuedTasksInOrder)
{
    auto manager = makeManager(2);
    const auto a = startTask(*manager, "a");
    const auto b = startTask(*manager, "b");
    const auto c = startTask(*manager, "c");
    const auto d = startTask(*manager, "d");
    // The snapshots are the ones start() returned and do not change later: with 2 slots, a and b
    // were running on return, c and d still queued.
    EXPECT_EQ(a->status, TaskStatus::running);
    EXPECT_TRUE(a->startedAt);
    EXPECT_EQ(b->status, TaskStatus::running);
    EXPECT_EQ(c->status, TaskStatus::queued);
    EXPECT_FALSE(c->startedAt);
    EXPECT_EQ(d->status, TaskStatus::queued);
    // Queued tasks count as active too: 2 running and 2 waiting make 4.
    EXPECT_EQ(manager->activeCount(), 4);

    // The two workers race to announce their runs, so the runs are sorted by prompt rather than
    // expected in order. The copies in the map also keep both streams open.
    std::map<std::string, StartedRun> runs;
    for (int i = 0; i < 2; ++i) {
        auto run = nextRun();
        runs.emplace(run.prompt, run);
    }
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_TRUE(runs.contains("a") && runs.contains("b"));

    // The later of the two ends first, so the free slot has to go to the head of the queue, c,
    // whichever run made room.
    runs.at("b").finish({AgentEvent::finished("done b")});
    EXPECT_EQ(nextCompleted()->id, b->id);
    // Dropping a run's last sender would end its stream: keep it.
    const auto runC = nextRun();
    EXPECT_EQ(runC.prompt, "c");
    EXPECT_EQ(manager->record(d->id)->status, TaskStatus::queued);
    runs.at("a").finish({AgentEvent::finished("done a")});
    EXPECT_EQ(nextCompleted()->id, a->id);
    const auto runD = nextRun();
    EXPECT_EQ(runD.prompt, "d");
    EXPECT_EQ(manager->activeCount(), 2);
}

// A lower limit applies to new starts only. With 3 tasks running and the limit set to 1, the first
// end leaves 2 running and the second leaves 1, so there is no free slot yet; only the third end
// leaves 0 and lets d start.
TEST_F(BackgroundTaskManagerTest, LoweringTheLimitLetsRunningTasksFinish)
{
    auto manager = makeManager(3);
    std::vector<TaskSnapshot> running;
    for (const char *prompt : {"a", "b", "c"})
        running.push_back(startTask(*manager, prompt));
    const auto queued = startTask(*manager, "d");
    std::vector<StartedRun> runs;
    // Holding the runs keeps their streams open, so none of the three tasks ends before the loop
    // below finishes it.
    for (int i = 0; i < 3; ++i)
        runs.push_back(nextRun());

    manager->setMaxConcurrent(1);
    for (size_t i = 0; i < 2; ++i) {
        runs[i].finish({AgentEvent::finished("ok")});
        nextCompleted();
        EXPECT_EQ(manager->record(queued->id)->status, TaskStatus::queued);
    }
    runs[2].finish({AgentEvent::finished("ok")});
    nextCompleted();
    EXPECT_EQ(nextRun().prompt, "d");
}

TEST_F(BackgroundTaskManagerTest, EmptyTitleBecomesTheStartOfThePromptButNotForFailures)
{
    auto manager = makeManager(1);
    std::string prompt;
    for (int i = 0; i < 100; ++i)
        prompt += "é";
    // The letter takes two bytes in UTF-8, so 60 characters make a title of 120 bytes. A cut at 60
    // bytes would keep only 30 letters, and a cut at an odd byte would split one.
    const auto task = startTask(*manager, prompt, "");
    EXPECT_EQ(task->title, graphemePrefix(prompt, 60));
    EXPECT_EQ(task->title.size(), 120u);
    EXPECT_EQ(task->prompt, prompt);

    // An empty title stays empty here, although start() would have taken it from the prompt.
    const auto failure = manager->recordFailure("", "prompt", TaskOrigin::companion(), "Broken");
    EXPECT_EQ(failure->title, "");
    EXPECT_EQ(failure->status, TaskStatus::failed);
    EXPECT_EQ(failure->errorMessage, "Broken");
    EXPECT_TRUE(failure->finishedAt);
    EXPECT_FALSE(failure->startedAt);
    // The first task is still running: its run waits unread in `started`, which keeps its stream
    // open. So the failure is the first task to complete, although the only slot is taken.
    EXPECT_EQ(nextCompleted()->id, failure->id);
}

TEST_F(BackgroundTaskManagerTest, BeforeStartRunsWhileTheTaskIsStillInvisible)
{
    auto manager = makeManager(1);
    // Registered before the start, so the queued state is seen even though start() returns a
    // record that may already be running.
    auto updates = manager->updates();
    std::optional<UUID> seen;
    const auto task = manager->start("T", "P", TaskOrigin::automation(UUID::random(), "Auto"),
                                     AgentConfiguration::background(), [&](const UUID &id) {
                                         // The callback runs on this thread during start(), so
                                         // writing to a local is fine. It also calls back into the
                                         // manager, which would deadlock if it were invoked under
                                         // the manager's lock.
                                         seen = id;
                                         EXPECT_EQ(manager->record(id), nullptr);
                                         EXPECT_TRUE(manager->all().empty());
                                     });
    EXPECT_EQ(seen, task->id);
    EXPECT_EQ(updates.next().value()->status, TaskStatus::queued);
    EXPECT_EQ(nextRun().context.taskID, task->id);
}

TEST_F(BackgroundTaskManagerTest, EndStatusFollowsErrorsRefusalsAndTheFinalText)
{
    // One stream and the end it must lead to. The name also serves as the task's prompt, so it
    // must not be "run fails", which makes the runner throw.
    struct Case
    {
        const char *name;
        std::vector<AgentEvent> events;
        TaskStatus status;
        std::optional<std::string> errorMessage;
        std::string resultText;
    };
    // A refusal fails the task even when text follows. An error fails it only without text: "Step
    // limit" with "Partial answer" succeeds and keeps the message, "Overloaded" with an empty text
    // fails. When the final text is empty the live text takes its place, trimmed at both ends: "
    // \n Hello" and " world \n" become "Hello world".
    const Case cases[] = {
        {"refusal then text",
         {AgentEvent::refusal("I can't help."), AgentEvent::finished("Here anyway")},
         TaskStatus::failed,
         "I can't help.",
         "Here anyway"},
        {"error then text",
         {AgentEvent::error("Step limit"), AgentEvent::finished("Partial answer")},
         TaskStatus::succeeded,
         "Step limit",
         "Partial answer"},
        {"error without text",
         {AgentEvent::error("Overloaded"), AgentEvent::finished("")},
         TaskStatus::failed,
         "Overloaded",
         ""},
        {"last error wins",
         {AgentEvent::error("first"), AgentEvent::error("second"), AgentEvent::finished("x")},
         TaskStatus::succeeded,
         "second",
         "x"},
        {"live text trimmed",
         {AgentEvent::textDelta(" \n Hello"), AgentEvent::textDelta(" world \n"),
          AgentEvent::finished("")},
         TaskStatus::succeeded,
         std::nullopt,
         "Hello world"},
        {"only tools",
         {AgentEvent::toolStarted("t1", "bash", JSONValue::Object{}),
          AgentEvent::toolFinished("t1", "bash", false, "ok"), AgentEvent::finished("")},
         TaskStatus::succeeded,
         std::nullopt,
         ""},
        {"stream without events", {}, TaskStatus::succeeded, std::nullopt, ""},
    };
    // One slot serves the whole table, so each case must give it back before the next can run; a
    // task that did not end would block the loop here.
    auto manager = makeManager(1);
    for (const auto &c : cases) {
        const auto task = startTask(*manager, c.name);
        nextRun().finish(c.events);
        const auto done = nextCompleted();
        EXPECT_EQ(done->id, task->id) << c.name;
        EXPECT_EQ(done->status, c.status) << c.name;
        EXPECT_EQ(done->errorMessage, c.errorMessage) << c.name;
        EXPECT_EQ(done->resultText, c.resultText) << c.name;
        EXPECT_TRUE(done->finishedAt) << c.name;
        // Compares contents, not pointers: the handler must have seen the same record that the
        // manager lists afterwards.
        EXPECT_EQ(*manager->record(task->id), *done) << c.name;
    }
}

// Covers the two places where a start can break: run() of an existing runner, and the factory
// before there is a runner. Either way the task must end as failed with the text of the error, and
// the exception must not escape from the worker.
TEST_F(BackgroundTaskManagerTest, RunsThatCannotStartFailWithTheirError)
{
    auto manager = std::make_unique<BackgroundTaskManager>(
        1, std::nullopt,
        [sender = std::weak_ptr(startedSender)](const AgentConfiguration &)
            -> std::shared_ptr<AgentRunning> { return std::make_shared<FakeRunner>(sender); });
    manager->onCompletion(
        [sender = completed.sender()](const TaskSnapshot &record) { sender.push(record); });
    startTask(*manager, "run fails");
    const auto failed = nextCompleted();
    EXPECT_EQ(failed->status, TaskStatus::failed);
    EXPECT_EQ(failed->errorMessage, "The model is unavailable.");

    auto noRunner = std::make_unique<BackgroundTaskManager>(
        1, std::nullopt, [](const AgentConfiguration &) -> std::shared_ptr<AgentRunning> {
            throw Error("No key in Settings → Account.");
        });
    // Both managers report into the same channel. The first failure has been taken out by now, so
    // the next record can only come from this manager.
    noRunner->onCompletion(
        [sender = completed.sender()](const TaskSnapshot &record) { sender.push(record); });
    startTask(*noRunner, "anything");
    const auto noKey = nextCompleted();
    EXPECT_EQ(noKey->status, TaskStatus::failed);
    EXPECT_EQ(noKey->errorMessage, "No key in Settings → Account.");
}

TEST_F(BackgroundTaskManagerTest, FoldsEveryEventIntoTheRecordAndPublishesEachAsItArrives)
{
    auto manager = makeManager(1);
    auto updates = manager->updates();
    const auto task = startTask(*manager, "work");
    auto run = nextRun();
    EXPECT_EQ(run.context.taskID, task->id);
    EXPECT_TRUE(run.context.isBackground);

    // The JSON around the text, {"text":""}, takes 11 characters, so 489 times x gives an input of
    // exactly 500, well over the length of a preview.
    const std::string longText(500 - 11, 'x');
    const JSONValue bigInput = JSONValue::object({{"text", longText}});
    ASSERT_EQ(bigInput.jsonString(false).size(), 500u);
    // Holds two awkward cases on purpose: an end for an id that was not started, and a second
    // start with the id t1 while the first has not ended.
    const std::vector<AgentEvent> script = {
        AgentEvent::textDelta("Hello"),
        AgentEvent::thinkingSummary("hmm"),
        AgentEvent::toolStarted("t1", "bash", bigInput),
        AgentEvent::toolFinished("unknown", "bash", true, "nothing"),
        AgentEvent::toolStarted("t1", "web_fetch", JSONValue::object({{"url", "a/b"}})),
        AgentEvent::toolFinished("t1", "web_fetch", true, "404"),
        AgentEvent::webSearch("weather"),
        AgentEvent::turnCompleted("tool_use", Usage{1, 2, 3, 4}),
        AgentEvent::turnCompleted("end_turn", Usage{10, 20, 30, 40}),
        AgentEvent::finished("Answer"),
    };
    // One event at a time, each published before the next is sent.
    std::vector<TaskSnapshot> published;
    published.push_back(updates.next().value()); // queued
    published.push_back(updates.next().value()); // running
    // Waits for each change before sending the next event. Events that pile up may be folded into
    // one change, and the count below would then no longer be fixed.
    for (const AgentEvent &event : script) {
        run.events.push(event);
        published.push_back(updates.next().value());
    }
    run.events.finish();
    const auto done = nextCompleted();
    published.push_back(updates.next().value()); // finished

    // The live text keeps its trailing line breaks, and the final text goes to resultText without
    // replacing it.
    EXPECT_EQ(done->liveText, "Hello\n\n\n\n");
    EXPECT_EQ(done->resultText, "Answer");
    // The two turns are added up field by field: 1 + 10, 2 + 20, 3 + 30 and 4 + 40.
    EXPECT_EQ(done->usage, (Usage{11, 22, 33, 44}));
    ASSERT_EQ(done->toolLog.size(), 3u);
    EXPECT_EQ(done->toolLog[0].id, "t1");
    EXPECT_EQ(done->toolLog[0].name, "bash");
    // Of the 500 characters of input only the first 200 are kept, as plain JSON without pretty
    // printing.
    EXPECT_EQ(done->toolLog[0].inputPreview, bigInput.jsonString(false).substr(0, 200));
    // Still without a result: the second start with the id t1 made an entry of its own, and the
    // end that followed went to that newer entry.
    EXPECT_FALSE(done->toolLog[0].isError);
    EXPECT_FALSE(done->toolLog[0].summary);
    EXPECT_EQ(done->toolLog[1].inputPreview, R"({"url":"a/b"})");
    EXPECT_EQ(done->toolLog[1].isError, true);
    EXPECT_EQ(done->toolLog[1].summary, "404");
    // A web search is one event without start and end, so its entry is complete at once: the query
    // serves as both preview and summary, and the id is a fresh UUID.
    EXPECT_EQ(done->toolLog[2].name, "web_search");
    EXPECT_EQ(done->toolLog[2].inputPreview, "weather");
    EXPECT_EQ(done->toolLog[2].isError, false);
    EXPECT_EQ(done->toolLog[2].summary, "weather");
    EXPECT_TRUE(UUID::parse(done->toolLog[2].id));

    // queued, running, one per event, finished.
    ASSERT_EQ(published.size(), script.size() + 3);
    EXPECT_EQ(published.front()->status, TaskStatus::queued);
    EXPECT_EQ(published[1]->status, TaskStatus::running);
    EXPECT_EQ(published[2]->liveText, "Hello");
    EXPECT_EQ(published[3]->liveText, "Hello"); // the thinking summary changes nothing
    EXPECT_EQ(published[4]->activity(), "Running a command…");
    // Index 5 is the end of the unknown tool. It leaves the log as it was but is still published
    // as a change.
    EXPECT_EQ(published[5]->toolLog, published[4]->toolLog);
    EXPECT_EQ(*published.back(), *done);
    for (const auto &record : published)
        EXPECT_EQ(record->id, task->id);
}

TEST_F(BackgroundTaskManagerTest, PiecesThatArriveTogetherMakeOneChange)
{
    // A long answer whose pieces are all there before the run's worker takes the first: each
    // change copies the whole record, so one change per piece would grow with the square of
    // the answer's length.
    constexpr int kPieces = 5000;
    // Uses a runner that writes its stream in advance. With FakeRunner the test would race the
    // worker, and the pieces might arrive one by one.
    auto manager = std::make_unique<BackgroundTaskManager>(
        1, std::nullopt, [](const AgentConfiguration &) -> std::shared_ptr<AgentRunning> {
            return std::make_shared<ScriptedRunner>([](const ChannelSender<AgentEvent> &events) {
                for (int i = 0; i < kPieces; ++i)
                    events.push(AgentEvent::textDelta("piece " + std::to_string(i) + " "));
                events.push(AgentEvent::finished(""));
                events.finish();
            });
        });
    auto updates = manager->updates();
    const auto task = startTask(*manager, "write");

    std::vector<TaskSnapshot> published;
    // Reads until the finished record arrives, because the number of changes depends on how the
    // pieces are grouped. The bound below allows 3 + 5000 / 1000 + 2 = 10 of them.
    while (published.empty() || !isFinished(published.back()->status))
        published.push_back(updates.next().value());
    std::string whole;
    for (int i = 0; i < kPieces; ++i)
        whole += "piece " + std::to_string(i) + " ";
    // Grouping must not lose or reorder a piece. Each piece ends in a space, so the live text has
    // one at its end that the trimmed result text lacks.
    EXPECT_EQ(published.back()->liveText, whole);
    EXPECT_EQ(published.back()->resultText, trimmingWhitespaceAndNewlines(whole));
    // queued, running, the changes of the answer, finished: a handful, not one per piece, each
    // holding more of the answer than the one before.
    EXPECT_LE(published.size(), size_t(3 + kPieces / 1000 + 2));
    // Index 2 is the first change after queued and running, so comparing starts at 3. The finished
    // record at the end is left out; with only four changes there is no pair to compare.
    for (size_t i = 3; i + 1 < published.size(); ++i)
        EXPECT_TRUE(published[i]->liveText.starts_with(published[i - 1]->liveText)) << i;
}

TEST_F(BackgroundTaskManagerTest, CancellingAQueuedTaskEndsItAtOnce)
{
    auto manager = makeManager(1);
    const auto first = startTask(*manager, "first");
    const auto second = startTask(*manager, "second");
    // Held until the end of the test, so the only slot stays taken and the second task stays
    // queued.
    auto run = nextRun();

    manager->cancel(second->id);
    // Read without waiting: a queued task has no worker, so cancel() ends it on this thread before
    // it returns.
    const auto cancelled = manager->record(second->id);
    EXPECT_EQ(cancelled->status, TaskStatus::cancelled);
    EXPECT_FALSE(cancelled->startedAt);
    EXPECT_TRUE(cancelled->finishedAt);
    EXPECT_EQ(cancelled->resultText, "");
    EXPECT_EQ(nextCompleted()->id, second->id);

    // Cancelling again, or an unknown id, changes nothing.
    manager->cancel(second->id);
    manager->cancel(UUID::random());
    EXPECT_EQ(*manager->record(second->id), *cancelled);
    run.finish({AgentEvent::finished("ok")});
    // Also shows that the repeated cancel called no handler: a second report of the cancelled task
    // would have come out here first.
    EXPECT_EQ(nextCompleted()->id, first->id);
}

TEST_F(BackgroundTaskManagerTest, CancellingARunningTaskStopsItsRunner)
{
    auto manager = makeManager(1);
    auto updates = manager->updates();
    const auto task = startTask(*manager, "long");
    auto run = nextRun();
    run.events.push(AgentEvent::textDelta("partial"));
    // Waits until the text is in the record and skips the earlier changes, so that the cancel
    // meets a run that is known to have produced something.
    while (updates.next().value()->liveText != "partial") {
    }
    // Like a real session, the runner ends its stream before its cancel() returns.
    run.runner->onCancel = [events = run.events] {
        // The run ends in the regular way, with a text, while cancel() is still busy. Judged by
        // its events alone it would count as succeeded; the request to cancel has to win.
        events.push(AgentEvent::finished("partial"));
        events.finish();
    };
    manager->cancel(task->id);
    const auto done = nextCompleted();
    EXPECT_EQ(done->status, TaskStatus::cancelled);
    EXPECT_FALSE(done->errorMessage);
    // What the run produced before it was cancelled is kept.
    EXPECT_EQ(done->resultText, "partial");
    EXPECT_EQ(run.runner->cancels, 1);
}

TEST_F(BackgroundTaskManagerTest, RemovingARunningTaskForgetsItBeforeItsRunEnds)
{
    auto manager = makeManager(1);
    auto updates = manager->updates();
    const auto removed = startTask(*manager, "removed");
    auto run = nextRun();
    // Stays queued behind the run above, so its start later shows that the slot was given back.
    const auto next = startTask(*manager, "next");

    // Returns with the task already forgotten, although this test still holds the sender and the
    // stream is therefore open.
    manager->remove(removed->id);
    EXPECT_EQ(run.runner->cancels, 1);
    EXPECT_EQ(manager->record(removed->id), nullptr);
    ASSERT_EQ(manager->all().size(), 1u);
    EXPECT_EQ(manager->all().front()->id, next->id);

    // The removed run's end frees its slot; nothing else comes of it.
    auto nextRunStarted = nextRun();
    // The removed run's stream was not finished by anybody, so its worker can only have ended
    // because it was stopped.
    EXPECT_EQ(nextRunStarted.prompt, "next");
    nextRunStarted.finish({AgentEvent::finished("ok")});
    // The first record to complete is the second task's, so no handler was called for the removed
    // one.
    EXPECT_EQ(nextCompleted()->id, next->id);
    // Ends both channels: the handler's sender goes with the manager, and `updates` finishes.
    // Without this the next() calls below would block.
    manager.reset();
    EXPECT_FALSE(completed.next());

    bool nextRunning = false;
    while (auto record = updates.next()) {
        if ((*record)->id == next->id && (*record)->status == TaskStatus::running)
            nextRunning = true;
        // Changes of the removed task from before the removal are fine. One that comes after the
        // next task started, or that shows it as finished, is not.
        if ((*record)->id == removed->id) {
            EXPECT_FALSE(nextRunning) << "published after removal";
            EXPECT_FALSE(isFinished((*record)->status));
        }
    }
}

TEST_F(BackgroundTaskManagerTest, CompletionHandlersRunInOrderOutsideTheLock)
{
    auto manager = makeManager(1);
    Channel<std::string> calls;
    manager->onCompletion([&, sender = calls.sender()](const TaskSnapshot &record) {
        // Calling back into the manager would deadlock if the handler ran under its lock.
        sender.push("first " + std::to_string(manager->all().size()) + " " +
                    toString(manager->record(record->id)->status));
    });
    manager->onCompletion(
        [sender = calls.sender()](const TaskSnapshot &) { sender.push("second"); });

    // Runs its handlers on this thread, so both messages are already in the channel when it
    // returns.
    manager->recordFailure("T", "P", TaskOrigin::user(), "E");
    EXPECT_EQ(calls.next(), "first 1 failed");
    EXPECT_EQ(calls.next(), "second");

    startTask(*manager, "run");
    nextRun().finish({AgentEvent::finished("ok")});
    // The fixture's handler comes first, so the two others may still be running now; calls.next()
    // waits for them.
    nextCompleted();
    // Two records are listed by now: the failure from above and this run.
    EXPECT_EQ(calls.next(), "first 2 succeeded");
    EXPECT_EQ(calls.next(), "second");
}

TEST_F(BackgroundTaskManagerTest, WaitingForApprovalTogglesUnfinishedTasksOnly)
{
    auto manager = makeManager(1);
    auto updates = manager->updates();
    const auto task = startTask(*manager, "ask");
    auto run = nextRun();
    manager->setWaitingForApproval(task->id, true);
    EXPECT_EQ(manager->record(task->id)->status, TaskStatus::waitingForApproval);
    EXPECT_EQ(manager->record(task->id)->activity(), "Waiting for your approval");
    manager->setWaitingForApproval(task->id, false);
    EXPECT_EQ(manager->record(task->id)->status, TaskStatus::running);
    run.finish({AgentEvent::finished("ok")});
    nextCompleted();
    // Comes too late: a finished task must keep its status, and nothing may be published for it.
    manager->setWaitingForApproval(task->id, true);
    EXPECT_EQ(manager->record(task->id)->status, TaskStatus::succeeded);

    // Two running states follow each other: the first comes from taking back the approval, the
    // second from folding in the finished event before the stream ended. Exactly six changes are
    // read because a seventh next() would block.
    std::vector<TaskStatus> statuses;
    for (int i = 0; i < 6; ++i)
        statuses.push_back(updates.next().value()->status);
    EXPECT_EQ(statuses, (std::vector<TaskStatus>{
                            TaskStatus::queued, TaskStatus::running, TaskStatus::waitingForApproval,
                            TaskStatus::running, TaskStatus::running, TaskStatus::succeeded}));
}

TEST_F(BackgroundTaskManagerTest, ObserversGetOnlyLaterChanges)
{
    auto manager = makeManager(1);
    manager->recordFailure("old", "P", TaskOrigin::user(), "E");
    auto updates = manager->updates();
    const auto fresh = manager->recordFailure("new", "P", TaskOrigin::user(), "E");
    // The older failure would come out first if observers were given the history.
    EXPECT_EQ(updates.next().value()->id, fresh->id);

    // A dropped observer is unregistered; publishing goes on for the others.
    auto other = manager->updates();
    {
        auto dropped = manager->updates();
    }
    manager->recordFailure("later", "P", TaskOrigin::user(), "E");
    EXPECT_EQ(other.next().value()->title, "later");
}

TEST_F(BackgroundTaskManagerTest, SavesAtMostTheNewestFinishedRecordsOldestFirst)
{
    test::TempDir dir;
    const auto file = dir / "data" / "tasks.json";
    std::vector<TaskRecord> history;
    // 249 records plus the failure added below make 250, which is 50 more than the file may hold.
    for (int i = 0; i < 249; ++i) {
        TaskRecord record(UUID::random(), "t" + std::to_string(i), "P", TaskOrigin::user(),
                          Date{1.7e9 + i});
        record.status = TaskStatus::succeeded;
        history.push_back(record);
    }
    JSONFileStore<std::vector<TaskRecord>>(file).save(history);

    auto manager = makeManager(1, file);
    manager->recordFailure("t249", "P", TaskOrigin::user(), "E");
    // The limit applies to the file only; in memory the whole history stays listed.
    EXPECT_EQ(manager->all().size(), 250u);
    EXPECT_EQ(manager->all().front()->title, "t249");
    EXPECT_EQ(manager->all().back()->title, "t0");

    const auto saved = JSONFileStore<std::vector<TaskRecord>>(file).load().value();
    ASSERT_EQ(saved.size(), BackgroundTaskManager::historyLimit);
    // Of t0 to t249 the newest 200 are written, so the 50 oldest, t0 to t49, are left out.
    EXPECT_EQ(saved.front().title, "t50");
    EXPECT_EQ(saved.back().title, "t249");
    EXPECT_EQ(nextCompleted()->title, "t249");

    // Unfinished tasks are never written.
    startTask(*manager, "running");
    const auto run = nextRun();
    // Deletes the finished records but not the running one, which is not written either: the list
    // keeps one task while the file holds an empty array.
    manager->clearFinished();
    ASSERT_EQ(manager->all().size(), 1u);
    EXPECT_TRUE(JSONFileStore<std::vector<TaskRecord>>(file).load().value().empty());
    run.finish({AgentEvent::finished("done")});
    EXPECT_EQ(nextCompleted()->resultText, "done");
    // Reading the file at this point counts on the task being saved before its completion handlers
    // run.
    const auto afterRun = JSONFileStore<std::vector<TaskRecord>>(file).load().value();
    ASSERT_EQ(afterRun.size(), 1u);
    EXPECT_EQ(afterRun.front().resultText, "done");
}

TEST_F(BackgroundTaskManagerTest, RecoversUnfinishedRecordsAsInterrupted)
{
    test::TempDir dir;
    const auto file = dir / "tasks.json";
    const Date earlier = Date::fromISO8601("2025-01-01T10:00:00Z").value();
    std::vector<TaskRecord> stored;
    for (TaskStatus status : {TaskStatus::running, TaskStatus::queued,
                              TaskStatus::waitingForApproval, TaskStatus::succeeded}) {
        TaskRecord record(UUID::random(), toString(status), "P", TaskOrigin::user(), earlier);
        record.status = status;
        // Must be replaced in the three interrupted records but kept in the succeeded one, which
        // is compared as a whole below.
        record.errorMessage = "old message";
        stored.push_back(record);
    }
    // An unfinished record that nevertheless has an end time: recovery must keep this time and
    // fill in the current one only where there is none.
    stored[2].finishedAt = earlier;
    JSONFileStore<std::vector<TaskRecord>>(file).save(stored);
    const std::string bytes = test::readFile(file);

    // A second of margin, so the check does not hang on two clock readings being exactly in order.
    const Date beforeLoad = Date::now() - 1;
    auto manager = makeManager(1, file);
    const auto all = manager->all();
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all.front()->title, "succeeded"); // newest first
    for (size_t i = 0; i < 3; ++i) {
        const auto record = manager->record(stored[i].id);
        EXPECT_EQ(record->status, TaskStatus::failed);
        EXPECT_EQ(record->errorMessage, "Interrupted (Ondrix was quit while this was running).");
        ASSERT_TRUE(record->finishedAt);
    }
    EXPECT_GE(*manager->record(stored[0].id)->finishedAt, beforeLoad);
    EXPECT_EQ(manager->record(stored[2].id)->finishedAt, earlier);
    EXPECT_EQ(*manager->record(stored[3].id), stored[3]);
    EXPECT_EQ(manager->activeCount(), 0);
    EXPECT_EQ(test::readFile(file), bytes); // loading writes nothing
}

// tasks.json as a person or an older program may have left it: three good records, and maybe
// something that cannot be read.
struct HistoryFile
{
    // Becomes part of the test's name, for which GoogleTest accepts only letters, digits and
    // underscores; it must also be unique in the table.
    const char *name;
    // The bytes of the file, given the three good records as JSON.
    std::function<std::string(const JSONValue::Array &good)> bytes;
    size_t readable; // how many of the good records load
    // True when nothing in the file was skipped, in which case no copy may appear beside it.
    bool whole;
};

class TaskHistoryFileTest : public BackgroundTaskManagerTest,
                            public ::testing::WithParamInterface<HistoryFile>
{
};

// The good records with a bad one among them.
std::string withBad(const JSONValue::Array &good, JSONValue bad)
{
    JSONValue::Array records = good;
    // Placed between the second and the third good record, so loading has to go on after the bad
    // one. Needs at least two good records.
    records.insert(records.begin() + 2, std::move(bad));
    return JSONValue(records).serialized({.pretty = true});
}

const HistoryFile kHistoryFiles[] = {
    {"AllGood", [](const auto &good) { return JSONValue(good).serialized({.pretty = true}); }, 3,
     true},
    {"ARecordWithAnUnknownStatus",
     [](const auto &good) {
         // A copy of a good record with its own id, so that the unknown status is the only thing
         // that can make it unreadable.
         JSONValue bad = good[0];
         bad.set("id", JSONValue(UUID::random().string()));
         bad.set("status", JSONValue("paused"));
         return withBad(good, bad);
     },
     3, false},
    {"ARecordThatIsNotAnObject", [](const auto &good) { return withBad(good, JSONValue(42)); }, 3,
     false},
    {"NotJSON", [](const auto &) -> std::string { return "[{\"id\": "; }, 0, false},
    {"NotAnArray", [](const auto &) -> std::string { return "{\"tasks\": []}"; }, 0, false},
};

INSTANTIATE_TEST_SUITE_P(Files, TaskHistoryFileTest, ::testing::ValuesIn(kHistoryFiles),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_P(TaskHistoryFileTest, KeepsTheReadableRecordsAndTheUnreadableFileAside)
{
    std::vector<TaskRecord> good;
    JSONValue::Array goodJSON;
    for (int i = 0; i < 3; ++i) {
        TaskRecord record(UUID::random(), "good " + std::to_string(i), "P", TaskOrigin::user(),
                          Date{1.7e9 + i});
        record.status = TaskStatus::succeeded;
        good.push_back(record);
        goodJSON.push_back(toJSON(record));
    }
    const HistoryFile &c = GetParam();
    const std::string bytes = c.bytes(goodJSON);
    test::TempDir dir;
    const auto file = dir / "tasks.json";
    test::writeFile(file, bytes);

    auto manager = makeManager(1, file);
    std::vector<std::string> titles;
    // The manager lists the newest first; inserting each title at the front brings back the order
    // of the file.
    for (const auto &record : manager->all())
        titles.insert(titles.begin(), record->title);
    std::vector<std::string> expected;
    for (size_t i = 0; i < c.readable; ++i)
        expected.push_back(good[i].title);
    EXPECT_EQ(titles, expected);
    EXPECT_EQ(test::readFile(file), bytes); // loading writes nothing
    EXPECT_EQ(test::entryNames(dir.path()), std::vector<std::string>{"tasks.json"});

    startTask(*manager, "next", "new");
    nextRun().finish({AgentEvent::finished("done")});
    EXPECT_EQ(nextCompleted()->title, "new");

    const auto saved = JSONFileStore<std::vector<TaskRecord>>(file).load().value();
    // The readable records plus the new one: 4 when a single record was bad, 1 when the whole file
    // could not be read.
    ASSERT_EQ(saved.size(), c.readable + 1);
    for (size_t i = 0; i < c.readable; ++i)
        EXPECT_EQ(saved[i], good[i]);
    EXPECT_EQ(saved.back().title, "new");

    const auto names = test::entryNames(dir.path());
    if (c.whole) {
        EXPECT_EQ(names, std::vector<std::string>{"tasks.json"});
        return;
    }
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0], "tasks.json");
    EXPECT_TRUE(names[1].starts_with("tasks.json.unreadable-")) << names[1];
    // The copy holds the original bytes, including the record that the new file no longer has.
    EXPECT_EQ(test::readFile(dir / names[1]), bytes);

    // Kept aside once: later writes replace the new file only.
    manager->recordFailure("later", "P", TaskOrigin::user(), "E");
    EXPECT_EQ(nextCompleted()->title, "later");
    EXPECT_EQ(test::entryNames(dir.path()), names);
    EXPECT_EQ(JSONFileStore<std::vector<TaskRecord>>(file).load().value().size(), c.readable + 2);
}

TEST_F(BackgroundTaskManagerTest, SaveFailuresOfAFinishedTaskAreIgnored)
{
    test::TempDir dir;
    // A plain file stands where the folder of tasks.json would have to be, so saving cannot
    // succeed.
    test::writeFile(dir / "blocker", "a file where a folder should be");
    auto manager = makeManager(1, dir / "blocker" / "tasks.json");
    // Must return normally and keep the record listed, unlike remove() and clearFinished(), which
    // report a failed save.
    const auto record = manager->recordFailure("T", "P", TaskOrigin::user(), "E");
    EXPECT_EQ(manager->record(record->id)->status, TaskStatus::failed);
}

class TaskHistorySaveFailure : public test::EachFailingWrite<BackgroundTaskManagerTest>
{
};

// Runs the test once for each way in which the helper can make a write fail.
INSTANTIATE_TEST_SUITE_P(Ways, TaskHistorySaveFailure,
                         ::testing::ValuesIn(test::kFailingWriteKinds), test::failingWritesName);

TEST_P(TaskHistorySaveFailure, DeletingLeavesListAndFileAsTheyWereUntilTheDeletionIsWritten)
{
    // Two finished tasks and a record that cannot be read: a copy of the file is kept beside
    // it before the first write, and the file stays in place until a new one is written whole.
    const auto file = disk().folder() / "tasks.json";
    JSONValue::Array records;
    std::vector<UUID> ids;
    for (const char *title : {"first", "second"}) {
        TaskRecord record(UUID::random(), title, "P", TaskOrigin::user(), Date{1.7e9});
        record.status = TaskStatus::succeeded;
        ids.push_back(record.id);
        records.push_back(toJSON(record));
    }
    // Has no id or status and cannot be decoded. It makes the first write a two-step one, the copy
    // and then the new file, and either step may meet the failing disk.
    records.push_back(JSONValue::object({{"title", "unreadable"}}));
    const std::string bytes = JSONValue(records).serialized({.pretty = true});
    test::writeFile(file, bytes);
    auto manager = makeManager(1, file);
    const auto titles = [&] {
        std::vector<std::string> listed;
        for (const auto &record : manager->all())
            listed.push_back(record->title);
        return listed;
    };
    // Both records carry the same date, so this order follows from their places in the file.
    ASSERT_EQ(titles(), (std::vector<std::string>{"second", "first"}));

    // From here on writes fail until lift(), so neither deletion can take effect in the file, nor
    // may it in the list.
    disk().arm();
    EXPECT_THROW(manager->remove(ids[0]), Error);
    EXPECT_THROW(manager->clearFinished(), Error);
    EXPECT_EQ(titles(), (std::vector<std::string>{"second", "first"}));
    EXPECT_EQ(test::readFile(file), bytes);
    // A second manager on the same file shows what a restart would find now. Loading writes
    // nothing, so it does not disturb the first.
    EXPECT_EQ(makeManager(1, file)->all().size(), 2u);
    disk().lift();

    // The deletion asked for once the disk takes writes again is the only one written.
    manager->remove(ids[0]);
    EXPECT_EQ(titles(), std::vector<std::string>{"second"});
    const auto saved = JSONFileStore<std::vector<TaskRecord>>(file).load().value();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved.front().id, ids[1]);
    std::vector<std::string> kept;
    for (const std::string &name : test::entryNames(disk().folder())) {
        if (name.starts_with("tasks.json.unreadable-"))
            kept.push_back(test::readFile(disk().folder() / name));
    }
    // Exactly one complete copy: the failed attempts left no partial one behind, and the
    // successful write made no second.
    EXPECT_EQ(kept, std::vector<std::string>{bytes});
}

TEST_F(BackgroundTaskManagerTest, DestroyingTheManagerStopsRunsWithoutRecordingThem)
{
    test::TempDir dir;
    const auto file = dir / "tasks.json";
    auto manager = makeManager(1, file);
    startTask(*manager, "left running");
    startTask(*manager, "left queued");
    // Keeps the runner and the context alive past the manager, so both can be checked after it is
    // gone.
    auto run = nextRun();
    manager.reset();
    EXPECT_TRUE(run.context.stop.stop_requested());
    EXPECT_EQ(run.runner->cancels, 1);
    // The channel is finished and empty: neither the running nor the queued task was reported as
    // ended.
    EXPECT_FALSE(completed.next());
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(BackgroundTaskManagerTest, ShutdownStopsTheRunsAndReturnsOnlyOnceTheirWorkersHaveEnded)
{
    auto manager = makeManager(1);
    const auto running = startTask(*manager, "left running");
    startTask(*manager, "left queued");
    auto run = nextRun();
    manager->shutdown();
    EXPECT_TRUE(run.context.stop.stop_requested());
    EXPECT_EQ(run.runner->cancels, 1);
    // The worker has let go of its runner: only this test holds it now.
    EXPECT_EQ(run.runner.use_count(), 1);
    // Not recorded as finished: the run did not end, the program is going away.
    EXPECT_EQ(manager->record(running->id)->status, TaskStatus::running);

    // Once shut down it stays so: a second call changes nothing and no task starts any more.
    manager->shutdown();
    // The runner was let go by the first call, so there is nothing left for the second to cancel.
    EXPECT_EQ(run.runner->cancels, 1);
    // The task is still accepted and listed, but it stays queued although no other task occupies a
    // worker.
    EXPECT_EQ(startTask(*manager, "too late")->status, TaskStatus::queued);
}

#ifndef NDEBUG
TEST_F(BackgroundTaskManagerTest, DestroyingTheManagerFromOneOfItsOwnWorkersAsserts)
{
    // The child process runs the test binary afresh instead of forking in the middle of a program
    // that may have other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            std::shared_ptr<BackgroundTaskManager> manager = makeManager(1);
            auto last = std::make_shared<std::shared_ptr<BackgroundTaskManager>>(manager);
            std::latch letGo(1);
            // Runs on the worker, after the fixture's handler: drops the last reference there.
            manager->onCompletion([last, &letGo](const TaskSnapshot &) {
                // The handler holds a pointer to the shared pointer, so copies of the handler
                // share one reference to the manager. The test gave up its own before the run
                // ended, so this reset destroys the manager, on its own worker.
                last->reset();
                // Reached only if the destructor returns. The child then ends normally and the
                // death test fails, instead of hanging in the wait below.
                letGo.count_down();
            });
            startTask(*manager, "ends at once");
            manager.reset();
            nextRun().finish({AgentEvent::finished("done")});
            letGo.wait();
        },
        "must not be destroyed on one of its own threads");
}
#endif

} // namespace
} // namespace ondrix
