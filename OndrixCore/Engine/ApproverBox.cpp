/*
 * Decides whether a tool call may run: calls of a pre-approved task pass at once, others go to the
 * current approver. One mutex guards both the approver and the set of tasks.
 */
#include "OndrixCore/Engine/ApproverBox.h"

namespace ondrix {

ApproverBox::ApproverBox(std::shared_ptr<ToolApprover> approver) : m_approver(std::move(approver))
{}

void ApproverBox::setApprover(std::shared_ptr<ToolApprover> approver)
{
    MutexLock lock(m_mutex);
    m_approver = std::move(approver);
}

// Returns a shared hold, so the approver stays alive for the caller even if it is replaced
// meanwhile.
std::shared_ptr<ToolApprover> ApproverBox::approver() const
{
    MutexLock lock(m_mutex);
    return m_approver;
}

void ApproverBox::preApprove(const UUID &taskID)
{
    MutexLock lock(m_mutex);
    m_preApproved.insert(taskID);
}

bool ApproverBox::isPreApproved(const UUID &taskID) const
{
    MutexLock lock(m_mutex);
    return m_preApproved.contains(taskID);
}

bool ApproverBox::approve(const std::string &toolName, const JSONValue &input, ToolRisk risk,
                          const ToolContext &context)
{
    std::shared_ptr<ToolApprover> approver;
    {
        MutexLock lock(m_mutex);
        if (context.taskID && m_preApproved.contains(*context.taskID))
            return true;
        // Copied under the lock, so a replacement during the question cannot destroy it. Without
        // an approver the call is denied.
        approver = m_approver;
    }
    // Asked outside the lock: the user may take as long as they like.
    return approver ? approver->approve(toolName, input, risk, context) : false;
}

} // namespace ondrix
