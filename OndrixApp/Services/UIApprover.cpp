/*
 * Turns an approval asked on a worker thread into a request on the GUI thread, and counts every
 * missing answer as a refusal.
 */
#include "OndrixApp/Services/UIApprover.h"

#include "OndrixApp/Services/GuiThread.h"

namespace ondrix {
namespace {

// Runs on the GUI thread. Everything is taken by value: the coroutine outlives the call that
// started it.
QCoro::Task<bool> askCenter(bool useShared, QPointer<ApprovalCenter> center, std::string toolName,
                            JSONValue input, ToolRisk risk, ToolContext context)
{
    // Looked up only now, on the GUI thread, since the centre may have been destroyed after the
    // worker asked.
    ApprovalCenter *target = useShared ? ApprovalCenter::shared() : center.data();
    if (!target)
        co_return false;
    co_return co_await target->request(std::move(toolName), std::move(input), risk,
                                       std::move(context));
}

} // namespace

// Turning m_useShared off keeps a null or destroyed centre from being replaced by the shared one.
UIApprover::UIApprover(ApprovalCenter *center) : m_useShared(false), m_center(center) {}

bool UIApprover::approve(const std::string &toolName, const JSONValue &input, ToolRisk risk,
                         const ToolContext &context)
{
    const std::optional<bool> decision = runOnGuiThread(
        [useShared = m_useShared, center = m_center, toolName, input, risk, context] {
            return askCenter(useShared, center, toolName, input, risk, context);
        },
        context.stop);
    return decision.value_or(false);
}

} // namespace ondrix
