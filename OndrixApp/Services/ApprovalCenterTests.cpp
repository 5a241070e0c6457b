/*
 * Checks how approval requests are queued, decided, granted and denied. The plain tests call
 * request() through ask() on the test's own thread and settle the cards with resolve() or
 * denyAll(); they process no events, because a decision resumes the waiting coroutine directly.
 * The fixture tests add a real task manager: a worker runs ApprovingRunner, which asks through
 * UIApprover, while the test thread processes events so that posted requests and denials can run.
 * The runner reports back through atomics and a latch, which the test thread polls or waits on.
 */
#include "OndrixApp/Services/ApprovalCenter.h"
#include "OndrixApp/Services/UIApprover.h"
#include "OndrixCore/Tasks/BackgroundTaskManager.h"
#include "tests/support/QtTestEnvironment.h"

#include <atomic>
#include <gtest/gtest.h>
#include <latch>
#include <memory>
#include <optional>
#include <vector>

using namespace ondrix;

namespace {

// One call waiting in the centre, as the asking tool sees it: no decision until it is resumed.
using Decision = std::shared_ptr<std::optional<bool>>;

// QCoro tasks start eagerly, so when this returns request() has run either to its wait or to its
// end: the card is already in pending(), or the decision is already set. The tests read both
// straight away.
Decision ask(ApprovalCenter &center, const std::string &tool, ToolRisk risk,
             std::optional<UUID> taskID = std::nullopt, std::stop_token stop = {},
             std::optional<std::string> note = std::nullopt)
{
    // Shared with the coroutine below, which may write its answer long after this function has
    // returned.
    auto decision = std::make_shared<std::optional<bool>>();
    // Everything the coroutine needs comes in as a parameter, because parameters are kept in its
    // frame while captures would die with the lambda object at the end of this statement. Dropping
    // the returned task does not stop the coroutine.
    [](QCoro::Task<bool> asked, Decision out) -> QCoro::Task<> {
        *out = co_await std::move(asked);
    }(center.request(tool, JSONValue::object({{"command", "ls"}}), risk,
                                              ToolContext{.taskID = taskID,
                                                          .isBackground = taskID.has_value(),
                                                          .stop = stop,
                                                          .approvalNote = std::move(note)}),
                                              decision);
    return decision;
}

// Keeps the order of the requests, so comparing the result checks oldest-first as well as the
// names.
std::vector<std::string> toolsOf(const std::vector<ApprovalRequest> &requests)
{
    std::vector<std::string> tools;
    for (const auto &request : requests)
        tools.push_back(request.toolName);
    return tools;
}

} // namespace

TEST(ApprovalCenter, AllowingForTheConversationLetsTheSameToolThroughButNeverAnIrreversibleCall)
{
    ApprovalCenter center;
    const Decision first = ask(center, "bash", ToolRisk::sideEffect);
    const Decision second = ask(center, "bash", ToolRisk::sideEffect);
    const Decision irreversible = ask(center, "bash", ToolRisk::irreversible);
    const Decision other = ask(center, "run_shortcut", ToolRisk::sideEffect);
    ASSERT_EQ(center.pending().size(), 4u);

    // Deciding the second card also settles the first: resolve() records the grant, then approves
    // the other pending calls with the same conversation, the same tool and a risk that is not
    // irreversible.
    center.resolve(center.pending()[1].id, true, true);
    // The optional is compared with a plain bool, so a call still undecided fails the check
    // instead of reading an empty value.
    EXPECT_EQ(*first, true);
    EXPECT_EQ(*second, true);
    EXPECT_FALSE(irreversible->has_value());
    EXPECT_FALSE(other->has_value());
    EXPECT_EQ(toolsOf(center.pending()), (std::vector<std::string>{"bash", "run_shortcut"}));
    EXPECT_EQ(center.grants().at(std::nullopt), std::set<std::string>{"bash"});

    // A third call runs without a card; an irreversible one is still asked.
    const Decision third = ask(center, "bash", ToolRisk::sideEffect);
    EXPECT_EQ(*third, true);
    const Decision again = ask(center, "bash", ToolRisk::irreversible);
    EXPECT_FALSE(again->has_value());
    // The first irreversible call, run_shortcut and the new irreversible call; the granted third
    // call never joined the list.
    EXPECT_EQ(center.pending().size(), 3u);

    // Allowing an irreversible call for the conversation approves it alone and grants nothing.
    center.resolve(center.pending().front().id, true, true);
    EXPECT_EQ(*irreversible, true);
    EXPECT_FALSE(again->has_value());

    // Denials and plain approvals change no grants.
    center.resolve(center.pending().front().id, false, true);
    // The denial above removed run_shortcut, so the front is now the second irreversible call.
    center.resolve(center.pending().front().id, true, false);
    EXPECT_EQ(*other, false);
    EXPECT_EQ(*again, true);
    // Still just the companion conversation's entry from the first approval.
    EXPECT_EQ(center.grants().size(), 1u);
    EXPECT_TRUE(center.pending().empty());
}

TEST(ApprovalCenter, AToolsNoteIsSaidOnTheFirstCardThatShowsIt)
{
    ApprovalCenter center;
    const std::string why = "Every command asks first: no sandbox here.";
    ask(center, "run_shortcut", ToolRisk::sideEffect);
    ask(center, "bash", ToolRisk::sideEffect, std::nullopt, {}, why);
    ask(center, "bash", ToolRisk::sideEffect, std::nullopt, {}, why);
    const UUID task = UUID::random();
    // Shown notes are remembered for the whole centre and not per conversation, so the task's card
    // goes without the text too.
    ask(center, "bash", ToolRisk::sideEffect, task, {}, why);
    ask(center, "bash", ToolRisk::irreversible, std::nullopt, {}, "Another reason.");
    std::vector<std::optional<std::string>> notes;
    for (const auto &request : center.pending())
        notes.push_back(request.note);
    // By card: no note given, first showing, repeat, repeat from a task, and a different text that
    // has not been shown yet.
    EXPECT_EQ(notes, (std::vector<std::optional<std::string>>{std::nullopt, why, std::nullopt,
                                                              std::nullopt, "Another reason."}));

    // A call that a grant lets through shows no card, so it does not use up a note.
    ApprovalCenter granting;
    ask(granting, "bash", ToolRisk::sideEffect);
    granting.resolve(granting.pending().front().id, true, true);
    // request() returns on the grant before it reaches the set of shown notes, which leaves the
    // note for the next card.
    EXPECT_EQ(*ask(granting, "bash", ToolRisk::sideEffect, std::nullopt, {}, why), true);
    // Irreversible, so the grant does not apply and a card has to appear.
    ask(granting, "bash", ToolRisk::irreversible, std::nullopt, {}, why);
    ASSERT_EQ(granting.pending().size(), 1u);
    EXPECT_EQ(granting.pending().front().note, why);
}

TEST(ApprovalCenter, AGrantCoversOnlyItsOwnConversation)
{
    ApprovalCenter center;
    const UUID taskA = UUID::random(), taskB = UUID::random();
    // No task manager is set here, so random task ids are not looked up and their requests wait
    // like any other.
    const Decision fromA = ask(center, "bash", ToolRisk::sideEffect, taskA);
    center.resolve(center.pending().front().id, true, true);
    ASSERT_EQ(*fromA, true);

    const struct
    {
        const char *who;
        std::optional<UUID> taskID;
        bool runsAtOnce;
    } cases[] = {
        {"the same task", taskA, true},
        {"another task", taskB, false},
        {"the companion conversation", std::nullopt, false},
    };
    for (const auto &c : cases) {
        const Decision decision = ask(center, "bash", ToolRisk::sideEffect, c.taskID);
        EXPECT_EQ(decision->has_value(), c.runsAtOnce) << c.who;
    }
    // The calls of the other task and of the companion conversation; the granted one left no card.
    EXPECT_EQ(center.pending().size(), 2u);

    center.removeGrants(taskA);
    const Decision afterRemoval = ask(center, "bash", ToolRisk::sideEffect, taskA);
    EXPECT_FALSE(afterRemoval->has_value());
}

TEST(ApprovalCenter, DenyingTheConversationLeavesBackgroundRequestsPending)
{
    ApprovalCenter center;
    const UUID task = UUID::random(), otherTask = UUID::random();
    const Decision companion1 = ask(center, "bash", ToolRisk::sideEffect);
    const Decision background = ask(center, "bash", ToolRisk::sideEffect, task);
    const Decision companion2 = ask(center, "computer", ToolRisk::sideEffect);
    const Decision otherBackground = ask(center, "bash", ToolRisk::sideEffect, otherTask);
    EXPECT_EQ(center.foreground().size(), 2u);
    EXPECT_EQ(center.background().size(), 2u);

    // nullopt is compared as a value of its own here: it matches the requests without a task id
    // and is no wildcard for all of them.
    center.denyAll(std::nullopt);
    EXPECT_EQ(*companion1, false);
    EXPECT_EQ(*companion2, false);
    EXPECT_TRUE(center.foreground().empty());
    ASSERT_EQ(center.background().size(), 2u);
    EXPECT_FALSE(background->has_value());

    center.denyAll(task);
    EXPECT_EQ(*background, false);
    ASSERT_EQ(center.background().size(), 1u);
    EXPECT_EQ(center.background().front().taskID, otherTask);
    EXPECT_FALSE(otherBackground->has_value());

    // Ids that are no longer pending are ignored.
    center.resolve(UUID::random(), true, true);
    EXPECT_EQ(center.pending().size(), 1u);
}

TEST(ApprovalCenter, RequestsDroppedUnansweredCountAsDenied)
{
    Decision decision;
    {
        ApprovalCenter center;
        decision = ask(center, "bash", ToolRisk::sideEffect, UUID::random());
        EXPECT_FALSE(decision->has_value());
    }
    // The destructor resumes the call with false before it returns, so the answer is there as soon
    // as the scope ends. The decision is declared outside the scope to outlive the centre.
    EXPECT_EQ(*decision, false);
}

// Background tasks against a real task manager, whose runs ask the interface's approver on their
// worker thread the way an agent session does.
class ApprovalCenterWithTasks : public ::testing::Test
{
protected:
    // Asks once for a `bash` call and ends the run with the answer as its final text.
    class ApprovingRunner final : public AgentRunning
    {
    public:
        explicit ApprovingRunner(ApprovalCenterWithTasks *owner) : test(owner) {}

        Channel<AgentEvent> run(const std::string &, const std::vector<ToolResultContent> &,
                                const ToolContext &context) override
        {
            // Signals that the run has begun but not yet asked. The latch starts at one and each
            // run counts it down, so a test may start only one task.
            test->asking.count_down();
            // Holds the worker until there is an answer, so the test thread must keep processing
            // events meanwhile.
            const bool approved = test->approver->approve(
                "bash", JSONValue::object({{"command", "make"}}), ToolRisk::sideEffect, context);
            test->answer = approved;
            // Set after the answer and before the wake-up call: whoever sees this flag can read
            // the answer, and the woken predicate finds the flag set.
            test->workerReturned = true;
            QMetaObject::invokeMethod(
                qApp, [] {}, Qt::QueuedConnection); // wake the GUI thread
            Channel<AgentEvent> events;
            events.push(AgentEvent::finished(approved ? "approved" : "denied"));
            events.finish();
            return events;
        }

        // Nothing to interrupt here: the run ends once approve() returns.
        void cancel() override {}

    private:
        ApprovalCenterWithTasks *test; // Not owned.
    };

    void SetUp() override
    {
        center = std::make_unique<ApprovalCenter>();
        approver = std::make_shared<UIApprover>(center.get());
        tasks = std::make_shared<BackgroundTaskManager>(
            2, std::nullopt, [this](const AgentConfiguration &) -> std::shared_ptr<AgentRunning> {
                return std::make_shared<ApprovingRunner>(this);
            });
        // The empty queued call gives the test thread an event when a task completes, so a waiting
        // predicate is checked again.
        tasks->onCompletion([](const TaskSnapshot &) {
            QMetaObject::invokeMethod(
                qApp, [] {}, Qt::QueuedConnection);
        });
        center->setTasks(tasks);
        // Kept apart from pending(), so a test can tell a card that was shown and taken away from
        // one that never appeared.
        center->setOnBackgroundRequest(
            [this](const ApprovalRequest &request) { announced.push_back(request); });
    }

    void TearDown() override
    {
        tasks.reset(); // joins the workers before the centre goes
        center.reset();
    }

    UUID startTask()
    {
        return tasks
            ->start("Build", "make it", TaskOrigin::user(), AgentConfiguration::background())
            ->id;
    }

    // The id must be known to the manager, as the record is dereferenced without a check.
    TaskStatus statusOf(const UUID &id) const { return tasks->record(id)->status; }

    std::unique_ptr<ApprovalCenter> center;
    std::shared_ptr<UIApprover> approver;
    std::shared_ptr<BackgroundTaskManager> tasks;
    std::vector<ApprovalRequest> announced;
    std::latch asking{1};
    std::atomic<bool> workerReturned = false;
    std::atomic<std::optional<bool>> answer{std::nullopt};
};

TEST_F(ApprovalCenterWithTasks, ATaskWaitsForApprovalOnceAndRunsAgainAfterTheDecision)
{
    // Opened before the task starts, so that its early status changes are not missed.
    Channel<TaskSnapshot> updates = tasks->updates();
    const UUID id = startTask();
    ASSERT_TRUE(qttest::processEventsUntil([&] { return center->background().size() == 1; }));
    // request() marks the task as waiting before it adds the card, so the status already holds
    // once the card is visible.
    EXPECT_EQ(statusOf(id), TaskStatus::waitingForApproval);
    ASSERT_EQ(announced.size(), 1u);
    EXPECT_EQ(announced.front().id, center->background().front().id);
    EXPECT_EQ(announced.front().taskID, id);
    EXPECT_TRUE(center->foreground().empty());

    center->resolve(center->pending().front().id, true, false);
    ASSERT_TRUE(qttest::processEventsUntil([&] { return isFinished(statusOf(id)); }));
    EXPECT_EQ(answer.load(), std::optional<bool>(true));
    EXPECT_EQ(tasks->record(id)->resultText, "approved");
    EXPECT_EQ(announced.size(), 1u);

    // Waiting, then running again before the run ended.
    std::vector<TaskStatus> seen;
    while (auto record = updates.next()) {
        seen.push_back((*record)->status);
        if (isFinished((*record)->status))
            break;
    }
    const auto waiting = std::find(seen.begin(), seen.end(), TaskStatus::waitingForApproval);
    ASSERT_NE(waiting, seen.end());
    // Searching from the waiting entry onwards ignores any running status reported before the task
    // asked.
    EXPECT_EQ(std::find(waiting, seen.end(), TaskStatus::running) != seen.end(), true);
}

TEST_F(ApprovalCenterWithTasks, ATaskCancelledBeforeItsRequestArrivesLeavesNoCard)
{
    UUID id;
    // The cancel lands after the worker handed its request to the GUI thread and before that
    // thread takes it up.
    qttest::BeforeNextPostedCall cancelFirst([&] {
        tasks->cancel(id);
        ASSERT_TRUE(qttest::processEventsUntil([&] { return workerReturned.load(); }));
    });
    // The hook uses this id by reference. It is assigned in time because the hook fires on a
    // posted call, and this thread processes none until the wait below.
    id = startTask();
    // Makes sure the run has really started, so the cancel meets a call that is about to ask and
    // not a task still queued.
    asking.wait();
    ASSERT_TRUE(qttest::processEventsUntil([&] { return isFinished(statusOf(id)); }));
    // Lets calls that were posted late run as well, so a card arriving after the task ended would
    // show up in the checks below.
    QCoreApplication::processEvents();
    // Without this the test could pass although the intended order never happened.
    EXPECT_TRUE(cancelFirst.fired());
    EXPECT_EQ(statusOf(id), TaskStatus::cancelled);
    EXPECT_TRUE(workerReturned);
    EXPECT_EQ(answer.load(), std::optional<bool>(false));
    EXPECT_TRUE(center->pending().empty());
    EXPECT_TRUE(announced.empty());
}

TEST_F(ApprovalCenterWithTasks, ATaskCancelledWhileItsCardShowsTakesTheCardAway)
{
    const UUID id = startTask();
    ASSERT_TRUE(qttest::processEventsUntil([&] { return center->pending().size() == 1; }));
    tasks->cancel(id);
    // The denial is posted to this thread and the worker finishes on its own, so the three
    // conditions may come true in any order.
    ASSERT_TRUE(qttest::processEventsUntil(
        [&] { return center->pending().empty() && workerReturned && isFinished(statusOf(id)); }));
    EXPECT_EQ(statusOf(id), TaskStatus::cancelled);
    EXPECT_EQ(answer.load(), std::optional<bool>(false));
    EXPECT_EQ(announced.size(), 1u);
}

TEST_F(ApprovalCenterWithTasks, AFinishedOrUnknownTaskIsDeniedWithoutACard)
{
    const UUID finished = startTask();
    ASSERT_TRUE(qttest::processEventsUntil([&] { return center->pending().size() == 1; }));
    center->denyAll(finished);
    ASSERT_TRUE(qttest::processEventsUntil([&] { return isFinished(statusOf(finished)); }));
    // Forgets the card of the run that was just denied, so the check at the end covers only the
    // two calls below.
    announced.clear();

    // Two ways for a task to be gone: its record has a finished status, or the manager has no
    // record of it.
    for (const UUID &taskID : {finished, UUID::random()}) {
        const Decision decision = ask(*center, "bash", ToolRisk::sideEffect, taskID);
        EXPECT_EQ(*decision, false);
    }
    EXPECT_TRUE(center->pending().empty());
    EXPECT_TRUE(announced.empty());
    // A denied call is an ordinary answer to the runner, which still ends its run normally.
    EXPECT_EQ(statusOf(finished), TaskStatus::succeeded);
}
