#include "tests/support/LoopbackServer.h"

#include <chrono>
#include <stdexcept>
#include <sys/socket.h>

namespace ondrix::test {

namespace {

std::string lower(std::string text)
{
    for (char &c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// A guard against a test that would otherwise hang; never a timing expectation.
constexpr auto kSafetyLimit = std::chrono::seconds(30);

} // namespace

std::optional<std::string> ReceivedRequest::header(const std::string &name) const
{
    auto it = headers.find(lower(name));
    if (it == headers.end())
        return std::nullopt;
    return it->second;
}

LoopbackServer::LoopbackServer()
{
    // Clients keep idle connections open, each holding a worker; enough workers keep many
    // concurrent requests from queueing behind them.
    m_server.new_task_queue = [] { return new httplib::ThreadPool(32); };
    // Replies are written in several pieces; without this each would wait for the delayed ACK.
    m_server.set_tcp_nodelay(true);
    m_server.set_keep_alive_timeout(1);
    m_port = m_server.bind_to_any_port("127.0.0.1");
    if (m_port <= 0)
        throw std::runtime_error("LoopbackServer: cannot bind 127.0.0.1");
    // A backlog of a few connections drops the rest of a burst, and the dropped clients retry
    // only a second later.
    ::listen(m_server.listeningSocket(), 128);
}

LoopbackServer::~LoopbackServer()
{
    if (m_thread.joinable()) {
        // stop() does nothing until the accept loop runs, and the loop starts moments after
        // start(); wait for it so the join below cannot hang.
        while (!m_server.is_running() && !m_listenReturned)
            std::this_thread::yield();
        m_server.stop();
        m_thread.join();
    }
}

void LoopbackServer::route(const std::string &method, const std::string &pattern, Handler handler)
{
    auto recording = [this, handler = std::move(handler)](const httplib::Request &request,
                                                          httplib::Response &response) {
        ReceivedRequest received{request.method, request.path, request.target, {}, request.body};
        for (const auto &[name, value] : request.headers)
            received.headers[lower(name)] = value;
        {
            MutexLock lock(m_mutex);
            m_requests.push_back(std::move(received));
        }
        m_changed.notify_all();
        handler(request, response);
    };
    if (method == "GET")
        m_server.Get(pattern, recording);
    else if (method == "POST")
        m_server.Post(pattern, recording);
    else if (method == "PUT")
        m_server.Put(pattern, recording);
    else if (method == "PATCH")
        m_server.Patch(pattern, recording);
    else if (method == "DELETE")
        m_server.Delete(pattern, recording);
    else
        throw std::invalid_argument("LoopbackServer: unsupported method " + method);
}

void LoopbackServer::start()
{
    m_thread = std::thread([this] {
        m_server.listen_after_bind();
        m_listenReturned = true;
    });
}

std::string LoopbackServer::baseURL() const
{
    return "http://127.0.0.1:" + std::to_string(m_port);
}

std::vector<ReceivedRequest> LoopbackServer::requests() const
{
    MutexLock lock(m_mutex);
    return m_requests;
}

bool LoopbackServer::waitForRequests(size_t count) const
{
    MutexLock lock(m_mutex);
    return m_changed.wait_for(
        lock, kSafetyLimit, [&]() ONDRIX_REQUIRES(m_mutex) { return m_requests.size() >= count; });
}

} // namespace ondrix::test
