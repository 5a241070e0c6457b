#pragma once
// The shell sessions of the conversations: one for the companion chat (key "companion") and one
// per background task (key: the task id). Sessions are made on first use and kept until a close.
//
// Thread-safe: any number of calls may run at once. session() may block in the workspace
// provider; close() and closeAll() block while the shells are ended.

#include "OndrixCore/Agent/ToolContext.h"
#include "OndrixCore/Foundation/Mutex.h"
#include "OndrixSystem/Shell/BashSession.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ondrix {

class BashSessionPool final
{
public:
    // Returns the folder in which new sessions start. Called from any thread, without the
    // pool's lock held, each time a session is made.
    using WorkspaceProvider = std::function<std::filesystem::path()>;

    // `timeout` becomes every new session's default command time-out, in seconds.
    BashSessionPool(double timeout, WorkspaceProvider workspace);

    double timeout() const { return m_timeout; }

    // "companion" without a task id, else the task id in its upper-case text form.
    static std::string key(const ToolContext &context);

    // The context's session, made (idle, in the current workspace) when its key has none.
    // Two overlapping first calls for one key end with one session, which both get.
    std::shared_ptr<BashSession> session(const ToolContext &context);

    // Where the next command of each context would start: every session's currentFolder(),
    // then the workspace, where a context without a session starts. Calls the workspace
    // provider.
    std::vector<std::optional<std::filesystem::path>> startFolders();

    // The folder new sessions start in now. Calls the workspace provider.
    std::filesystem::path workspace() const;

    // Ends the context's session, if any (interrupts its command, terminates its shell), and
    // removes its key, so the next call of that context gets a fresh shell.
    void close(const ToolContext &context);

    // Ends every session and empties the pool.
    void closeAll();

private:
    const double m_timeout;
    const WorkspaceProvider m_workspace;

    Mutex m_mutex;
    std::map<std::string, std::shared_ptr<BashSession>> m_sessions ONDRIX_GUARDED_BY(m_mutex);
};

} // namespace ondrix
