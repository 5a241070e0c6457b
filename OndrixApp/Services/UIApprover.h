#pragma once
// The approver the engine is given: every approval a session asks for on its worker thread is
// handed to the approvals centre on the GUI thread, and the worker blocks until the user
// decides or the run is stopped. Thread-safe: any number of workers may ask at once. Never call
// approve() on the GUI thread: it would wait for the thread it blocks (it answers false there).

#include "OndrixApp/Services/ApprovalCenter.h"
#include "OndrixCore/Agent/ToolApprover.h"

#include <QPointer>

namespace ondrix {

class UIApprover final : public ToolApprover
{
public:
    // Asks ApprovalCenter::shared().
    UIApprover() = default;
    // Asks `center`; once it is gone every request is denied. Not owned.
    explicit UIApprover(ApprovalCenter *center);

    // The centre's decision. A stop requested on context.stop ends the wait at once with false,
    // and the centre denies the request on the GUI thread (so no card is left behind). Without
    // an application, or when the request is dropped unanswered, also false.
    bool approve(const std::string &toolName, const JSONValue &input, ToolRisk risk,
                 const ToolContext &context) override;

private:
    bool m_useShared = true;
    QPointer<ApprovalCenter> m_center; // Read on the GUI thread only, once set.
};

} // namespace ondrix
