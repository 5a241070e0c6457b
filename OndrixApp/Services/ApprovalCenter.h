#pragma once
// The one place where tool calls wait for the user: each call that needs approval becomes a
// pending request until a card button, a denial of its whole conversation, or an allowance for
// the same tool decides it. Also holds the allowances ("grants") of a conversation or a task,
// and shows a background task as waiting for approval while it waits.
//
// Lives on the GUI thread and is used only there; workers reach it through UIApprover.

#include "OndrixApp/Services/ApprovalRequest.h"
#include "OndrixCore/Agent/ToolContext.h"

#include <QCoroTask>
#include <QObject>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ondrix {

class BackgroundTaskManager;

class ApprovalCenter final : public QObject
{
    Q_OBJECT

public:
    using BackgroundRequestHandler = std::function<void(const ApprovalRequest &request)>;
    // Tools allowed for the rest of a conversation: no key is the companion conversation, a
    // task id that background task.
    using Grants = std::map<std::optional<UUID>, std::set<std::string>>;

    explicit ApprovalCenter(QObject *parent = nullptr);
    // Requests still pending are resumed as denied.
    ~ApprovalCenter() override;

    // The application's centre, made on first use as a child of the application object.
    static ApprovalCenter *shared();

    // Open requests, oldest first.
    const std::vector<ApprovalRequest> &pending() const { return m_pending; }
    // The pending requests without, and with, a task id, in the order of pending().
    std::vector<ApprovalRequest> foreground() const;
    std::vector<ApprovalRequest> background() const;

    // Called once for every new request that has a task id (user notification, background
    // approvals window).
    void setOnBackgroundRequest(BackgroundRequestHandler handler);

    // Told when a task starts and stops waiting; also asked whether the asking task still runs.
    void setTasks(std::shared_ptr<BackgroundTaskManager> tasks);
    const std::shared_ptr<BackgroundTaskManager> &tasks() const { return m_tasks; }

    const Grants &grants() const { return m_grants; }
    // Forgets the grants of one conversation (nullopt: the companion conversation).
    void removeGrants(const std::optional<UUID> &taskID);

    // Asks the user whether the call may run and completes with the decision; never fails, no
    // time-out. A call whose tool was granted to its conversation completes true at once unless
    // it is irreversible. The tool's approval note (context.approvalNote) goes on the first card
    // that shows it; a card after it with the same note leaves it out, as it was said. A call whose
    // run is already stopped (context.stop), or whose task is finished or unknown to tasks(),
    // completes false at once without showing anything. Otherwise the request is pending from the
    // moment this is called until it is decided; a stop requested on context.stop meanwhile denies
    // it.
    QCoro::Task<bool> request(std::string toolName, JSONValue input, ToolRisk risk,
                              ToolContext context);

    // Decides the pending request with this id; other ids are ignored. An approval with
    // `forConversation` of a call that is not irreversible also grants the tool to the request's
    // conversation and approves that conversation's other pending requests of the same tool.
    void resolve(const UUID &id, bool approved, bool forConversation);

    // Denies every pending request of exactly this conversation (nullopt: the companion
    // conversation); requests of other tasks stay pending.
    void denyAll(const std::optional<UUID> &taskID);

signals:
    // pending() changed: a request was added or decided.
    void pendingChanged();

private:
    // Whether a background task's request can still be answered by anyone.
    bool taskIsGone(const UUID &taskID) const;

    std::vector<ApprovalRequest> m_pending;
    BackgroundRequestHandler m_onBackgroundRequest;
    std::shared_ptr<BackgroundTaskManager> m_tasks;
    Grants m_grants;
    std::set<std::string> m_notesShown;
    bool m_shuttingDown = false;
};

} // namespace ondrix
