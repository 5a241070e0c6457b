#pragma once
// Runs agent prompts as background tasks: queues them, starts at most `maxConcurrent` at a time
// in first-in, first-out order, folds every event of each run into the task's record, publishes
// each change, keeps the finished tasks in tasks.json and calls completion handlers when a task
// ends. It knows nothing about how a run works: a factory makes one runner per task.
//
// Thread-safe: every operation may be called from any thread. Each started task runs on a
// worker thread that the manager owns (a ThreadOwner); shutdown() and the destructor stop the
// runs in progress (without recording them as finished) and join every worker. Owners call
// shutdown() themselves: a tool or handler that still holds the manager would otherwise make the
// destructor run, and join the workers, on whatever thread lets go of it last. Never destroy
// the manager from one of its own workers (factory, completion handler): that asserts in Debug.
//
// Records handed out are immutable shared snapshots; a change replaces a task's snapshot.

#include "OndrixCore/Agent/AgentEvent.h"
#include "OndrixCore/Agent/AgentRunning.h"
#include "OndrixCore/Foundation/Broadcast.h"
#include "OndrixCore/Foundation/Channel.h"
#include "OndrixCore/Foundation/Mutex.h"
#include "OndrixCore/Foundation/ThreadOwner.h"
#include "OndrixCore/Foundation/UUID.h"
#include "OndrixCore/Storage/JSONFileStore.h"
#include "OndrixCore/Tasks/TaskRecord.h"
#include "OndrixCore/Values/AgentConfiguration.h"

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

namespace ondrix {

using TaskSnapshot = std::shared_ptr<const TaskRecord>;

class BackgroundTaskManager final
{
public:
    // Makes the runner of one task. Called on the task's worker thread; may block; a throw or a
    // null runner fails the task with the error's text.
    using RunnerFactory =
        std::function<std::shared_ptr<AgentRunning>(const AgentConfiguration &configuration)>;
    // Called on the thread that ended the task, outside every lock, one after the other in
    // registration order. A throw is ignored.
    using CompletionHandler = std::function<void(const TaskSnapshot &record)>;
    // Called with the new task's id before the record exists anywhere.
    using BeforeStart = std::function<void(const UUID &taskID)>;

    // At most this many finished records are written to tasks.json.
    static constexpr size_t historyLimit = 200;

    // Stores the limit raised to at least 1 and loads `file` (tasks.json) when given: a
    // missing file gives no history, a record that cannot be decoded is skipped (an unreadable
    // file or one that is not an array gives no history); unfinished records found there become
    // failed with "Interrupted (Ondrix was quit while this was running).". Loading writes
    // nothing; of a file not read whole a copy is kept beside it as
    // "tasks.json.unreadable-<ISO time>" before the first write, which fails while no copy can be
    // made. Blocks on disk.
    BackgroundTaskManager(int64_t maxConcurrent, std::optional<std::filesystem::path> file,
                          RunnerFactory factory);
    // shutdown().
    ~BackgroundTaskManager();
    BackgroundTaskManager(const BackgroundTaskManager &) = delete;
    BackgroundTaskManager &operator=(const BackgroundTaskManager &) = delete;

    // Stops every run in progress without recording it as finished, drops the queue, and waits
    // for every worker to end; afterwards no task starts. Blocks until the runs have noticed.
    // Calling it again does nothing. Called from one of its own workers, that worker is left to
    // end by itself and the others are joined.
    void shutdown();

    // The limit as it stands.
    int64_t maxConcurrent() const;
    // Stores the limit raised to at least 1, then starts queued tasks while slots are free.
    // Lowering it stops no running task.
    void setMaxConcurrent(int64_t value);

    void onCompletion(CompletionHandler handler);

    // Every known task, newest first.
    std::vector<TaskSnapshot> all() const;
    // The task with this id, or nullptr.
    TaskSnapshot record(const UUID &id) const;
    // The number of tasks that are queued, running or waiting for approval.
    int64_t activeCount() const;

    // Queues a task and starts it when a slot is free. An empty title becomes the first 60
    // characters of the prompt. `beforeStart` runs first, on this thread, before the record is
    // visible to anyone. Returns the record as it is right after queueing (running when a slot
    // was free). Nothing is saved.
    TaskSnapshot start(const std::string &title, const std::string &prompt,
                       const TaskOrigin &origin, const AgentConfiguration &configuration,
                       const BeforeStart &beforeStart = nullptr);

    // Adds a task that failed before it could run (the title is kept even when empty), publishes
    // and saves it, runs the completion handlers on this thread and returns it.
    TaskSnapshot recordFailure(const std::string &title, const std::string &prompt,
                               const TaskOrigin &origin, const std::string &error);

    // A queued task becomes cancelled at once (its completion handlers run on this thread). A
    // running task's runner is asked to cancel (this may block until it notices) and its worker
    // is stopped; the worker then records it as cancelled, also when the run managed to end
    // while its runner was cancelling. Other ids are ignored.
    void cancel(const UUID &id);

    // Cancels the task first when it is not finished, then saves the history without it and
    // deletes it. Not published; a run that ends after this publishes nothing and calls no
    // handler. Throws ondrix::Error when the save fails: the task then stays listed (cancelled,
    // when it was not finished) and tasks.json as it was.
    void remove(const UUID &id);

    // Saves the history without the finished tasks, then deletes them. Not published. Throws
    // ondrix::Error when the save fails; every task then stays listed and tasks.json as it was.
    void clearFinished();

    // Marks an unfinished task as waiting for approval (true) or running again (false).
    void setWaitingForApproval(const UUID &id, bool waiting);

    // A stream of every change from now on (nothing is replayed; read all() first). Dropping or
    // cancelling the channel unregisters it. The channel finishes when the manager goes away.
    Channel<TaskSnapshot> updates();

private:
    struct Completion;

    void pumpLocked() ONDRIX_REQUIRES(m_mutex);
    void publishLocked(const TaskSnapshot &record) ONDRIX_REQUIRES(m_mutex);
    // Takes a queued task out of the queue and finishes it as cancelled; nullopt when the task
    // is not queued.
    std::optional<Completion> cancelQueuedLocked(const UUID &id) ONDRIX_REQUIRES(m_mutex);
    Completion finishLocked(const UUID &id, TaskStatus status, std::optional<std::string> error,
                            const std::string &finalText) ONDRIX_REQUIRES(m_mutex);
    void complete(Completion completion) ONDRIX_EXCLUDES(m_mutex);
    // Writes the finished records but those of `leaving` to tasks.json (the newest
    // historyLimit). Throws ondrix::Error when the write fails; the file stays as it was.
    void writeHistoryLocked(const std::set<UUID> &leaving) ONDRIX_REQUIRES(m_fileMutex)
        ONDRIX_EXCLUDES(m_mutex);
    // writeHistoryLocked() of every finished record; a failure is ignored.
    void persist() ONDRIX_EXCLUDES(m_fileMutex, m_mutex);
    void execute(std::stop_token stop, const UUID &id, const std::string &prompt,
                 const AgentConfiguration &configuration) ONDRIX_EXCLUDES(m_mutex);
    void finish(const UUID &id, TaskStatus status, std::optional<std::string> error,
                const std::string &finalText) ONDRIX_EXCLUDES(m_mutex);

    const RunnerFactory m_factory;
    const std::optional<JSONFileStore<std::vector<TaskRecord>>> m_store;
    Broadcast<TaskSnapshot> m_observers;

    mutable Mutex m_mutex;
    int64_t m_maxConcurrent ONDRIX_GUARDED_BY(m_mutex) = 1;
    std::map<UUID, std::shared_ptr<const TaskRecord>> m_records ONDRIX_GUARDED_BY(m_mutex);
    std::vector<UUID> m_order ONDRIX_GUARDED_BY(m_mutex);
    std::deque<std::pair<UUID, AgentConfiguration>> m_queue ONDRIX_GUARDED_BY(m_mutex);
    std::map<UUID, std::shared_ptr<AgentRunning>> m_runners ONDRIX_GUARDED_BY(m_mutex);
    std::map<UUID, std::stop_source> m_workers ONDRIX_GUARDED_BY(m_mutex);
    std::set<UUID> m_cancelRequested ONDRIX_GUARDED_BY(m_mutex);
    std::vector<CompletionHandler> m_completionHandlers ONDRIX_GUARDED_BY(m_mutex);
    bool m_shuttingDown ONDRIX_GUARDED_BY(m_mutex) = false;

    // Held across each write of tasks.json (taken before m_mutex, never after it), and across a
    // deletion's write and its taking effect, so that an older list never replaces a newer one.
    Mutex m_fileMutex;
    // Part of the file could not be read: a copy is kept beside it before the next write.
    bool m_keepFileAside ONDRIX_GUARDED_BY(m_fileMutex) = false;

    // The workers, declared last so they are stopped and joined before anything they use goes.
    ThreadOwner m_threads;
};

} // namespace ondrix
