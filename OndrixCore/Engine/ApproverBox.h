#pragma once
// The one approver that every session of the engine and the integration tools ask. It forwards
// each request to a replaceable approver (the interface), except for tasks whose id was
// pre-approved, which are granted without asking.
//
// Thread-safe: any number of requests may run at once from any thread. The lock covers reading
// and replacing the approver and the pre-approved ids only; the approver itself is asked outside
// it, so a user taking minutes to answer blocks no other request.

#include "OndrixCore/Agent/ToolApprover.h"
#include "OndrixCore/Foundation/Mutex.h"
#include "OndrixCore/Foundation/UUID.h"

#include <memory>
#include <set>

namespace ondrix {

class ApproverBox final : public ToolApprover
{
public:
    explicit ApproverBox(std::shared_ptr<ToolApprover> approver);

    // Replaces the approver; requests already waiting keep the one they asked. Null refuses
    // every request that is not pre-approved.
    void setApprover(std::shared_ptr<ToolApprover> approver);
    std::shared_ptr<ToolApprover> approver() const;

    // Every later request carrying this task id is granted without asking. Ids are never
    // removed: the set grows for the life of the box.
    void preApprove(const UUID &taskID);
    bool isPreApproved(const UUID &taskID) const;

    // True at once for a pre-approved task; otherwise the current approver's answer to the same
    // arguments. Blocks as long as the approver does.
    bool approve(const std::string &toolName, const JSONValue &input, ToolRisk risk,
                 const ToolContext &context) override;

private:
    mutable Mutex m_mutex;
    std::shared_ptr<ToolApprover> m_approver ONDRIX_GUARDED_BY(m_mutex);
    std::set<UUID> m_preApproved ONDRIX_GUARDED_BY(m_mutex);
};

} // namespace ondrix
