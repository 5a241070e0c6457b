/*
 * Puts stub approvers behind an ApproverBox and checks which requests reach them. A stub counts
 * its requests and gives one fixed answer, so the answer and the count together show whether the
 * box decided alone or passed the request on. Each test builds its own box and makes its requests
 * on the test's own thread.
 */
#include "OndrixCore/Engine/ApproverBox.h"

#include <atomic>
#include <functional>
#include <gtest/gtest.h>

namespace ondrix {
namespace {

// Counts its requests and answers with `answer`; `during` runs inside each request.
class CountingApprover final : public ToolApprover
{
public:
    explicit CountingApprover(bool answer) : m_answer(answer) {}

    bool approve(const std::string &toolName, const JSONValue &, ToolRisk,
                 const ToolContext &) override
    {
        lastToolName = toolName;
        ++calls;
        // An empty `during` is skipped, since calling an empty std::function throws.
        if (during)
            during();
        return m_answer;
    }

    std::atomic<int> calls = 0;
    std::string lastToolName;
    std::function<void()> during;

private:
    const bool m_answer;
};

// With nullopt this gives a foreground request that belongs to no task.
ToolContext taskContext(std::optional<UUID> taskID)
{
    return ToolContext{.taskID = taskID, .isBackground = taskID.has_value(), .stop = {}};
}

TEST(ApproverBox, PreApprovedTasksAreGrantedWithoutAskingButOthersAsk)
{
    // The stub refuses, so a true answer below can only come from the pre-approval.
    auto user = std::make_shared<CountingApprover>(false);
    ApproverBox box(user);
    const UUID automationTask = UUID::random();
    const UUID otherTask = UUID::random();
    box.preApprove(automationTask);

    EXPECT_TRUE(
        box.approve("bash", JSONValue(), ToolRisk::irreversible, taskContext(automationTask)));
    EXPECT_EQ(user->calls, 0);

    EXPECT_FALSE(box.approve("bash", JSONValue(), ToolRisk::sideEffect, taskContext(otherTask)));
    // A request without a task id has nothing to match against the pre-approved ids, so it is
    // asked too, which makes two calls.
    EXPECT_FALSE(box.approve("bash", JSONValue(), ToolRisk::sideEffect, taskContext(std::nullopt)));
    EXPECT_EQ(user->calls, 2);
    EXPECT_EQ(user->lastToolName, "bash");
    EXPECT_TRUE(box.isPreApproved(automationTask));
    EXPECT_FALSE(box.isPreApproved(otherTask));
}

TEST(ApproverBox, ANewApproverAnswersTheNextRequests)
{
    // The two stubs answer differently, so the result alone tells which one was asked.
    auto first = std::make_shared<CountingApprover>(false);
    auto second = std::make_shared<CountingApprover>(true);
    ApproverBox box(first);
    ToolApprover &asked = box; // sessions hold the box as a plain approver
    EXPECT_FALSE(asked.approve("apps_execute_tool", JSONValue(), ToolRisk::sideEffect, {}));
    box.setApprover(second);
    EXPECT_TRUE(asked.approve("apps_execute_tool", JSONValue(), ToolRisk::sideEffect, {}));
    EXPECT_EQ(first->calls, 1);
    EXPECT_EQ(second->calls, 1);

    box.setApprover(nullptr);
    EXPECT_FALSE(asked.approve("apps_execute_tool", JSONValue(), ToolRisk::sideEffect, {}));
}

TEST(ApproverBox, TheApproverIsAskedOutsideTheBoxLock)
{
    // An approver that works with the box while the user is being asked (as the interface
    // does when it pre-approves a run from another window) must not deadlock.
    auto user = std::make_shared<CountingApprover>(true);
    ApproverBox box(user);
    const UUID queuedMeanwhile = UUID::random();
    // Both calls take the box's mutex on the thread that is inside approve(), so they would hang
    // if approve() still held it. Capturing by reference also keeps the stub from owning itself
    // through `during`.
    user->during = [&] {
        box.preApprove(queuedMeanwhile);
        box.setApprover(user);
    };
    EXPECT_TRUE(box.approve("bash", JSONValue(), ToolRisk::sideEffect, {}));
    EXPECT_TRUE(box.isPreApproved(queuedMeanwhile));
}

} // namespace
} // namespace ondrix
