#include "OndrixCore/Tasks/BackgroundTaskManager.h"

#include "OndrixCore/Foundation/Error.h"
#include "OndrixCore/Foundation/Text.h"
#include "OndrixCore/Storage/AtomicFile.h"

#include <algorithm>

namespace ondrix {

namespace {

constexpr const char *kInterruptedMessage = "Interrupted (Ondrix was quit while this was running).";
constexpr size_t kTitleCharacters = 60;
constexpr size_t kInputPreviewCharacters = 200;
// The most events of a run taken into one change of its record.
constexpr int kEventsPerChange = 1024;

} // namespace

// What remains of finishing a task once the lock is released.
struct BackgroundTaskManager::Completion
{
    TaskSnapshot record;
    bool persist = false;
    std::vector<CompletionHandler> handlers;
};

BackgroundTaskManager::BackgroundTaskManager(int64_t maxConcurrent,
                                             std::optional<std::filesystem::path> file,
                                             RunnerFactory factory)
    : m_factory(std::move(factory)),
      m_store(file ? std::optional(JSONFileStore<std::vector<TaskRecord>>(*file)) : std::nullopt),
      m_maxConcurrent(std::max<int64_t>(maxConcurrent, 1))
{
    if (!m_store)
        return;
    // Record by record: an unknown status or a missing key costs only its own record.
    auto [loaded, whole] = loadRecordByRecord<TaskRecord>(m_store->path());
    // What could not be read stays in the file until the next write, which keeps it aside first.
    m_keepFileAside = !whole;
    const Date now = Date::now();
    for (auto &record : loaded) {
        if (!isFinished(record.status)) {
            record.status = TaskStatus::failed;
            record.errorMessage = kInterruptedMessage;
            if (!record.finishedAt)
                record.finishedAt = now;
        }
        const UUID id = record.id;
        m_records[id] = std::make_shared<const TaskRecord>(std::move(record));
        m_order.push_back(id);
    }
}

BackgroundTaskManager::~BackgroundTaskManager()
{
    shutdown();
}

void BackgroundTaskManager::shutdown()
{
    std::vector<std::stop_source> stops;
    std::vector<std::shared_ptr<AgentRunning>> runners;
    {
        MutexLock lock(m_mutex);
        m_shuttingDown = true;
        m_queue.clear();
        for (auto &[id, stop] : m_workers)
            stops.push_back(stop);
        for (auto &[id, runner] : m_runners)
            runners.push_back(runner);
    }
    for (auto &stop : stops)
        stop.request_stop();
    for (auto &runner : runners)
        runner->cancel();
    m_threads.stopAll();
}

int64_t BackgroundTaskManager::maxConcurrent() const
{
    MutexLock lock(m_mutex);
    return m_maxConcurrent;
}

void BackgroundTaskManager::setMaxConcurrent(int64_t value)
{
    MutexLock lock(m_mutex);
    m_maxConcurrent = std::max<int64_t>(value, 1);
    pumpLocked();
}

void BackgroundTaskManager::onCompletion(CompletionHandler handler)
{
    MutexLock lock(m_mutex);
    m_completionHandlers.push_back(std::move(handler));
}

std::vector<TaskSnapshot> BackgroundTaskManager::all() const
{
    MutexLock lock(m_mutex);
    std::vector<TaskSnapshot> result;
    result.reserve(m_order.size());
    for (auto id = m_order.rbegin(); id != m_order.rend(); ++id) {
        const auto found = m_records.find(*id);
        if (found != m_records.end())
            result.push_back(found->second);
    }
    return result;
}

TaskSnapshot BackgroundTaskManager::record(const UUID &id) const
{
    MutexLock lock(m_mutex);
    const auto found = m_records.find(id);
    return found == m_records.end() ? nullptr : found->second;
}

int64_t BackgroundTaskManager::activeCount() const
{
    MutexLock lock(m_mutex);
    return std::count_if(m_records.begin(), m_records.end(),
                         [](const auto &entry) { return !isFinished(entry.second->status); });
}

TaskSnapshot BackgroundTaskManager::start(const std::string &title, const std::string &prompt,
                                          const TaskOrigin &origin,
                                          const AgentConfiguration &configuration,
                                          const BeforeStart &beforeStart)
{
    const UUID id = UUID::random();
    auto record = std::make_shared<const TaskRecord>(
        id, title.empty() ? graphemePrefix(prompt, kTitleCharacters) : title, prompt, origin,
        Date::now());
    if (beforeStart)
        beforeStart(id);

    MutexLock lock(m_mutex);
    m_records[id] = record;
    m_order.push_back(id);
    m_queue.emplace_back(id, configuration);
    publishLocked(record);
    pumpLocked();
    return m_records[id];
}

TaskSnapshot BackgroundTaskManager::recordFailure(const std::string &title,
                                                  const std::string &prompt,
                                                  const TaskOrigin &origin,
                                                  const std::string &error)
{
    const Date now = Date::now();
    auto record = std::make_shared<TaskRecord>(UUID::random(), title, prompt, origin, now);
    record->status = TaskStatus::failed;
    record->errorMessage = error;
    record->finishedAt = now;
    TaskSnapshot snapshot = record;

    Completion completion;
    {
        MutexLock lock(m_mutex);
        m_records[snapshot->id] = snapshot;
        m_order.push_back(snapshot->id);
        publishLocked(snapshot);
        completion.persist = true;
        completion.handlers = m_completionHandlers;
        completion.record = snapshot;
    }
    complete(std::move(completion));
    return snapshot;
}

void BackgroundTaskManager::cancel(const UUID &id)
{
    std::shared_ptr<AgentRunning> runner;
    {
        MutexLock lock(m_mutex);
        if (auto completion = cancelQueuedLocked(id)) {
            lock.unlock();
            complete(std::move(*completion));
            return;
        }
        const auto found = m_runners.find(id);
        if (found != m_runners.end())
            runner = found->second;
        else if (!m_workers.contains(id))
            return;
        // A runner's cancel() blocks until the run has wound down, so its stream usually ends
        // before the worker is stopped below; the task still ends as the user asked.
        m_cancelRequested.insert(id);
    }
    // The runner may take a while to notice; nothing is locked meanwhile.
    if (runner)
        runner->cancel();
    std::optional<std::stop_source> worker;
    {
        MutexLock lock(m_mutex);
        const auto found = m_workers.find(id);
        if (found != m_workers.end())
            worker = found->second;
    }
    // Outside the lock: stopping runs the stop callbacks of whatever the run waits on.
    if (worker)
        worker->request_stop();
}

std::optional<BackgroundTaskManager::Completion>
BackgroundTaskManager::cancelQueuedLocked(const UUID &id)
{
    const auto queued = std::find_if(m_queue.begin(), m_queue.end(),
                                     [&](const auto &entry) { return entry.first == id; });
    if (queued == m_queue.end())
        return std::nullopt;
    m_queue.erase(queued);
    return finishLocked(id, TaskStatus::cancelled, std::nullopt, {});
}

void BackgroundTaskManager::remove(const UUID &id)
{
    std::shared_ptr<AgentRunning> runner;
    bool running = false;
    {
        MutexLock lock(m_mutex);
        const auto found = m_records.find(id);
        if (found != m_records.end() && !isFinished(found->second->status)) {
            if (auto completion = cancelQueuedLocked(id)) {
                // Cancelled like any queued task, completion handlers included, then deleted.
                lock.unlock();
                complete(std::move(*completion));
            } else {
                const auto runnerEntry = m_runners.find(id);
                if (runnerEntry != m_runners.end())
                    runner = runnerEntry->second;
                running = runner || m_workers.contains(id);
                if (running)
                    m_cancelRequested.insert(id);
            }
        }
    }
    if (runner)
        runner->cancel();
    std::optional<std::stop_source> worker;
    std::exception_ptr failure;
    {
        // The file is written without the task first, and the task goes only once it is: no
        // other write can come between the two and bring it back into the file.
        MutexLock file(m_fileMutex);
        try {
            writeHistoryLocked({id});
        } catch (...) {
            failure = std::current_exception();
        }
        MutexLock lock(m_mutex);
        // The record is gone before the worker learns it is stopped, so the end of its run
        // publishes nothing and calls no handler. A task whose deletion could not be written
        // stays listed; its run still stops, as asked.
        if (!failure) {
            m_records.erase(id);
            std::erase(m_order, id);
        }
        if (running) {
            const auto found = m_workers.find(id);
            if (found != m_workers.end())
                worker = found->second;
        }
    }
    if (worker)
        worker->request_stop();
    if (failure)
        std::rethrow_exception(failure);
}

void BackgroundTaskManager::clearFinished()
{
    MutexLock file(m_fileMutex);
    std::set<UUID> finished;
    {
        MutexLock lock(m_mutex);
        for (const auto &[id, record] : m_records) {
            if (isFinished(record->status))
                finished.insert(id);
        }
    }
    // Written first: a failed write leaves every task listed as it was.
    writeHistoryLocked(finished);
    MutexLock lock(m_mutex);
    for (const UUID &id : finished)
        m_records.erase(id);
    std::erase_if(m_order, [this](const UUID &id)
                               ONDRIX_REQUIRES(m_mutex) { return !m_records.contains(id); });
}

void BackgroundTaskManager::setWaitingForApproval(const UUID &id, bool waiting)
{
    MutexLock lock(m_mutex);
    const auto found = m_records.find(id);
    if (found == m_records.end() || isFinished(found->second->status))
        return;
    auto updated = std::make_shared<TaskRecord>(*found->second);
    updated->status = waiting ? TaskStatus::waitingForApproval : TaskStatus::running;
    found->second = updated;
    publishLocked(found->second);
}

Channel<TaskSnapshot> BackgroundTaskManager::updates()
{
    return m_observers.subscribe();
}

void BackgroundTaskManager::publishLocked(const TaskSnapshot &record)
{
    // Publishing under the manager's lock keeps every observer's sequence in the order the
    // changes were made.
    m_observers.publish(record);
}

void BackgroundTaskManager::writeHistoryLocked(const std::set<UUID> &leaving)
{
    if (!m_store)
        return;
    // Read under the file's lock, so every write holds the records as they are at that moment
    // and a later write never holds an older list.
    std::vector<TaskSnapshot> finished;
    {
        MutexLock lock(m_mutex);
        for (const auto &id : m_order) {
            const auto found = m_records.find(id);
            if (found != m_records.end() && isFinished(found->second->status) &&
                !leaving.contains(id))
                finished.push_back(found->second);
        }
    }
    if (finished.size() > historyLimit)
        finished.erase(finished.begin(),
                       finished.end() - static_cast<std::ptrdiff_t>(historyLimit));
    if (m_keepFileAside) {
        // The user's file is never written over while part of it could not be read: a copy is
        // kept beside it first, and the file itself stays in place until the new one is written
        // whole. When no copy can be made, nothing is written.
        if (itemExists(m_store->path()))
            keepUnreadableFileBeside(m_store->path(), Date::now());
        m_keepFileAside = false;
    }
    std::vector<TaskRecord> records;
    records.reserve(finished.size());
    for (const auto &record : finished)
        records.push_back(*record);
    m_store->save(records);
}

void BackgroundTaskManager::persist()
{
    MutexLock file(m_fileMutex);
    try {
        writeHistoryLocked({});
    } catch (const std::exception &) {
        // The history of a finished task is kept in memory all the same; the next write
        // catches up.
    }
}

void BackgroundTaskManager::pumpLocked()
{
    while (!m_shuttingDown && static_cast<int64_t>(m_workers.size()) < m_maxConcurrent) {
        if (m_queue.empty())
            return;
        auto [id, configuration] = std::move(m_queue.front());
        m_queue.pop_front();
        const auto found = m_records.find(id);
        if (found == m_records.end())
            continue;
        auto updated = std::make_shared<TaskRecord>(*found->second);
        updated->status = TaskStatus::running;
        updated->startedAt = Date::now();
        found->second = updated;
        publishLocked(found->second);

        m_workers[id] = m_threads.start(
            [this, id = id, prompt = updated->prompt, configuration = std::move(configuration)](
                std::stop_token stop) { execute(stop, id, prompt, configuration); });
    }
}

BackgroundTaskManager::Completion
BackgroundTaskManager::finishLocked(const UUID &id, TaskStatus status,
                                    std::optional<std::string> error, const std::string &finalText)
{
    Completion completion;
    m_workers.erase(id);
    m_cancelRequested.erase(id);
    if (m_shuttingDown)
        return completion;
    const auto found = m_records.find(id);
    if (found == m_records.end()) {
        pumpLocked();
        return completion;
    }
    auto updated = std::make_shared<TaskRecord>(*found->second);
    updated->status = status;
    updated->errorMessage = std::move(error);
    updated->finishedAt = Date::now();
    updated->resultText =
        finalText.empty() ? trimmingWhitespaceAndNewlines(updated->liveText) : finalText;
    found->second = updated;
    publishLocked(found->second);
    completion.persist = true;
    // The next queued task starts before the handlers of this one run.
    pumpLocked();
    completion.record = found->second;
    completion.handlers = m_completionHandlers;
    return completion;
}

void BackgroundTaskManager::complete(Completion completion)
{
    if (completion.persist)
        persist();
    if (!completion.record)
        return;
    for (const auto &handler : completion.handlers) {
        try {
            handler(completion.record);
        } catch (...) {
            // A handler's failure is its own; the next handler still runs.
        }
    }
}

void BackgroundTaskManager::finish(const UUID &id, TaskStatus status,
                                   std::optional<std::string> error, const std::string &finalText)
{
    Completion completion;
    {
        MutexLock lock(m_mutex);
        completion = finishLocked(id, status, std::move(error), finalText);
    }
    complete(std::move(completion));
}

void BackgroundTaskManager::execute(std::stop_token stop, const UUID &id, const std::string &prompt,
                                    const AgentConfiguration &configuration)
{
    std::shared_ptr<AgentRunning> runner;
    try {
        runner = m_factory(configuration);
        if (!runner)
            throw Error("No agent is available to run this task.");
    } catch (...) {
        finish(id, TaskStatus::failed, describeCurrentException("Unknown error"), {});
        return;
    }
    {
        MutexLock lock(m_mutex);
        if (stop.stop_requested() || m_cancelRequested.contains(id)) {
            lock.unlock();
            finish(id, TaskStatus::cancelled, std::nullopt, {});
            return;
        }
        m_runners[id] = runner;
    }

    std::optional<std::string> errorText;
    std::string finalText;
    bool refused = false;
    const auto apply = [&](TaskRecord &updated, const AgentEvent &event) {
        switch (event.kind) {
        case AgentEvent::Kind::textDelta:
            updated.liveText += event.text;
            break;
        case AgentEvent::Kind::thinkingSummary:
            break;
        case AgentEvent::Kind::toolStarted:
            updated.toolLog.push_back(ToolLogEntry{
                .id = event.id,
                .name = event.name,
                .inputPreview =
                    graphemePrefix(event.input.jsonString(false), kInputPreviewCharacters),
                .isError = std::nullopt,
                .summary = std::nullopt,
                .startedAt = Date::now(),
            });
            updated.liveText += "\n\n";
            break;
        case AgentEvent::Kind::toolFinished: {
            const auto entry =
                std::find_if(updated.toolLog.rbegin(), updated.toolLog.rend(),
                             [&](const ToolLogEntry &logged) { return logged.id == event.id; });
            if (entry != updated.toolLog.rend()) {
                entry->isError = event.isError;
                entry->summary = event.summary;
            }
            break;
        }
        case AgentEvent::Kind::webSearch:
            updated.toolLog.push_back(ToolLogEntry{
                .id = UUID::random().string(),
                .name = "web_search",
                .inputPreview = event.text,
                .isError = false,
                .summary = event.text,
                .startedAt = Date::now(),
            });
            break;
        case AgentEvent::Kind::turnCompleted:
            updated.usage = updated.usage + event.usage;
            break;
        case AgentEvent::Kind::refusal:
            errorText = event.text;
            refused = true;
            break;
        case AgentEvent::Kind::error:
            errorText = event.text;
            break;
        case AgentEvent::Kind::finished:
            finalText = event.text;
            break;
        }
    };
    try {
        Channel<AgentEvent> events =
            runner->run(prompt, {}, ToolContext{.taskID = id, .isBackground = true, .stop = stop});
        while (auto event = events.next(stop)) {
            MutexLock lock(m_mutex);
            const auto found = m_records.find(id);
            if (found == m_records.end())
                continue; // removed: its events are ignored
            auto updated = std::make_shared<TaskRecord>(*found->second);
            apply(*updated, *event);
            // The events that arrived meanwhile go into the same copy, published once: a long
            // answer whose pieces come faster than they are taken in would otherwise be copied
            // whole for every piece, which grows with the square of its length.
            for (int more = 1; more < kEventsPerChange; ++more) {
                std::optional<AgentEvent> waiting = events.tryNext();
                if (!waiting)
                    break;
                apply(*updated, *waiting);
            }
            found->second = updated;
            publishLocked(found->second);
        }
    } catch (const Cancelled &) {
        // The worker was stopped, or the run's stream was cancelled: the stream is over.
    } catch (...) {
        // A run that fails outright reports like one that ended with an error event.
        errorText = describeCurrentException("Unknown error");
    }

    bool cancelled = false;
    {
        MutexLock lock(m_mutex);
        m_runners.erase(id);
        cancelled = stop.stop_requested() || m_cancelRequested.contains(id);
    }
    if (cancelled) {
        finish(id, TaskStatus::cancelled, std::nullopt, finalText);
        return;
    }
    const bool succeeded = !errorText || (!finalText.empty() && !refused);
    finish(id, succeeded ? TaskStatus::succeeded : TaskStatus::failed, errorText, finalText);
}

} // namespace ondrix
