#include "OndrixApp/Services/ApprovalCenter.h"

#include "OndrixApp/Services/WorkerHop.h"
#include "OndrixCore/Tasks/BackgroundTaskManager.h"

#include <QCoreApplication>
#include <QPointer>
#include <algorithm>
#include <stop_token>

namespace ondrix {

ApprovalCenter::ApprovalCenter(QObject *parent) : QObject(parent) {}

ApprovalCenter::~ApprovalCenter()
{
    // Dropping the requests resumes their calls as denied; those coroutines see m_shuttingDown
    // and leave this object alone.
    m_shuttingDown = true;
    std::vector<ApprovalRequest> pending = std::exchange(m_pending, {});
    for (ApprovalRequest &request : pending) {
        if (request.continuation)
            request.continuation->resume(false);
    }
}

ApprovalCenter *ApprovalCenter::shared()
{
    static QPointer<ApprovalCenter> instance;
    if (!instance)
        instance = new ApprovalCenter(QCoreApplication::instance());
    return instance;
}

std::vector<ApprovalRequest> ApprovalCenter::foreground() const
{
    std::vector<ApprovalRequest> result;
    std::copy_if(m_pending.begin(), m_pending.end(), std::back_inserter(result),
                 [](const ApprovalRequest &request) { return !request.taskID; });
    return result;
}

std::vector<ApprovalRequest> ApprovalCenter::background() const
{
    std::vector<ApprovalRequest> result;
    std::copy_if(m_pending.begin(), m_pending.end(), std::back_inserter(result),
                 [](const ApprovalRequest &request) { return request.taskID.has_value(); });
    return result;
}

void ApprovalCenter::setOnBackgroundRequest(BackgroundRequestHandler handler)
{
    m_onBackgroundRequest = std::move(handler);
}

void ApprovalCenter::setTasks(std::shared_ptr<BackgroundTaskManager> tasks)
{
    m_tasks = std::move(tasks);
}

void ApprovalCenter::removeGrants(const std::optional<UUID> &taskID)
{
    m_grants.erase(taskID);
}

bool ApprovalCenter::taskIsGone(const UUID &taskID) const
{
    if (!m_tasks)
        return false; // nobody to ask: the request waits like any other
    const TaskSnapshot record = m_tasks->record(taskID);
    return !record || isFinished(record->status);
}

QCoro::Task<bool> ApprovalCenter::request(std::string toolName, JSONValue input, ToolRisk risk,
                                          ToolContext context)
{
    // Nothing may run between the checks below and the request joining `pending`: a denial of
    // the task's requests (its cancelling) that came in between would miss it, and the call
    // would wait for ever. So there is no suspension before the append.
    if (context.stop.stop_requested() || (context.taskID && taskIsGone(*context.taskID)))
        co_return false;

    if (risk != ToolRisk::irreversible) {
        const auto granted = m_grants.find(context.taskID);
        if (granted != m_grants.end() && granted->second.contains(toolName))
            co_return true;
    }

    const std::optional<UUID> taskID = context.taskID;
    if (taskID && m_tasks)
        m_tasks->setWaitingForApproval(*taskID, true);

    std::optional<std::string> note;
    if (context.approvalNote && m_notesShown.insert(*context.approvalNote).second)
        note = context.approvalNote;
    auto continuation = std::make_shared<ApprovalContinuation>();
    ApprovalRequest request{
        .id = UUID::random(),
        .toolName = std::move(toolName),
        .input = std::move(input),
        .risk = risk,
        .taskID = taskID,
        .note = std::move(note),
        .createdAt = Date::now(),
        .continuation = continuation,
    };
    const UUID id = request.id;
    m_pending.push_back(request);
    emit pendingChanged();
    if (taskID && m_onBackgroundRequest)
        m_onBackgroundRequest(request);

    // A stopped run (the task cancelled, the conversation stopped) denies its request: the
    // stop may come from any thread, the denial happens on this one.
    std::optional<std::stop_callback<std::function<void()>>> denyOnStop;
    if (context.stop.stop_possible()) {
        QPointer<ApprovalCenter> self(this);
        denyOnStop.emplace(context.stop, std::function<void()>([self, id] {
                               postToGuiThread(QCoreApplication::instance(), [self, id] {
                                   if (self)
                                       self->resolve(id, false, false);
                               });
                           }));
    }

    // From here on only the pending requests own the continuation: dropping them unanswered
    // resumes this call as denied.
    ApprovalContinuation::Awaiter decision{std::weak_ptr<ApprovalContinuation>(continuation)};
    request.continuation.reset();
    continuation.reset();
    const QPointer<ApprovalCenter> guard(this);
    const bool approved = co_await decision;
    denyOnStop.reset(); // waits for a stop callback running on another thread, if any

    if (taskID && guard && !guard->m_shuttingDown && guard->m_tasks)
        guard->m_tasks->setWaitingForApproval(*taskID, false);
    co_return approved;
}

void ApprovalCenter::resolve(const UUID &id, bool approved, bool forConversation)
{
    const auto found =
        std::find_if(m_pending.begin(), m_pending.end(),
                     [&](const ApprovalRequest &request) { return request.id == id; });
    if (found == m_pending.end())
        return;
    // Keep the request (and so its continuation) until it is resumed below.
    const ApprovalRequest request = *found;
    m_pending.erase(found);
    emit pendingChanged();

    if (approved && forConversation && request.risk != ToolRisk::irreversible) {
        m_grants[request.taskID].insert(request.toolName);
        const std::vector<ApprovalRequest> snapshot = m_pending;
        for (const ApprovalRequest &other : snapshot) {
            if (other.taskID == request.taskID && other.toolName == request.toolName &&
                other.risk != ToolRisk::irreversible)
                resolve(other.id, true, false);
        }
    }
    if (request.continuation)
        request.continuation->resume(approved);
}

void ApprovalCenter::denyAll(const std::optional<UUID> &taskID)
{
    const std::vector<ApprovalRequest> snapshot = m_pending;
    for (const ApprovalRequest &request : snapshot) {
        if (request.taskID == taskID)
            resolve(request.id, false, false);
    }
}

} // namespace ondrix
