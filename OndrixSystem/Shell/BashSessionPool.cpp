#include "OndrixSystem/Shell/BashSessionPool.h"

namespace ondrix {

BashSessionPool::BashSessionPool(double timeout, WorkspaceProvider workspace)
    : m_timeout(timeout), m_workspace(std::move(workspace))
{}

std::string BashSessionPool::key(const ToolContext &context)
{
    return context.taskID ? context.taskID->string() : "companion";
}

std::shared_ptr<BashSession> BashSessionPool::session(const ToolContext &context)
{
    const auto name = key(context);
    {
        MutexLock lock(m_mutex);
        if (const auto found = m_sessions.find(name); found != m_sessions.end())
            return found->second;
    }
    // The provider may take its time (it reads the settings): never under the lock. A call
    // that overlapped this one may have stored a session meanwhile; the first stored wins.
    auto made = std::make_shared<BashSession>(m_workspace(), m_timeout);
    MutexLock lock(m_mutex);
    return m_sessions.try_emplace(name, std::move(made)).first->second;
}

std::filesystem::path BashSessionPool::workspace() const
{
    return m_workspace();
}

std::vector<std::optional<std::filesystem::path>> BashSessionPool::startFolders()
{
    std::vector<std::shared_ptr<BashSession>> sessions;
    {
        MutexLock lock(m_mutex);
        for (const auto &[name, session] : m_sessions)
            sessions.push_back(session);
    }
    std::vector<std::optional<std::filesystem::path>> folders;
    for (const auto &session : sessions)
        folders.push_back(session->currentFolder());
    folders.emplace_back(m_workspace());
    return folders;
}

void BashSessionPool::close(const ToolContext &context)
{
    std::shared_ptr<BashSession> closing;
    {
        MutexLock lock(m_mutex);
        if (const auto found = m_sessions.find(key(context)); found != m_sessions.end()) {
            closing = std::move(found->second);
            m_sessions.erase(found);
        }
    }
    if (closing)
        closing->shutdown();
}

void BashSessionPool::closeAll()
{
    std::map<std::string, std::shared_ptr<BashSession>> closing;
    {
        MutexLock lock(m_mutex);
        closing.swap(m_sessions);
    }
    for (const auto &[name, session] : closing)
        session->shutdown();
}

} // namespace ondrix
