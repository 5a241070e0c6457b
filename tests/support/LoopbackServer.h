#pragma once
// An HTTP/1.1 server on 127.0.0.1 with a free port, for tests of protocol code against a real
// peer. Register routes, then start(); it serves on its own threads until destroyed. Every
// request that reaches a route is recorded. Thread-safe after start().

#include "OndrixCore/Foundation/Mutex.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <httplib.h>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace ondrix::test {

struct ReceivedRequest
{
    std::string method;
    std::string path;                           // without the query
    std::string target;                         // path and query as sent
    std::map<std::string, std::string> headers; // names lower-cased
    std::string body;

    // The value of a header, by name in any case.
    std::optional<std::string> header(const std::string &name) const;
};

class LoopbackServer final
{
public:
    using Handler = std::function<void(const httplib::Request &, httplib::Response &)>;

    // Binds 127.0.0.1 on a free port; connections queue until start().
    LoopbackServer();
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer &) = delete;
    LoopbackServer &operator=(const LoopbackServer &) = delete;

    // Registers a handler for a method ("GET", "POST", "PUT", "PATCH", "DELETE") and a path
    // pattern (cpp-httplib's regular expression syntax). Call before start().
    void route(const std::string &method, const std::string &pattern, Handler handler);
    void get(const std::string &pattern, Handler handler)
    {
        route("GET", pattern, std::move(handler));
    }
    void post(const std::string &pattern, Handler handler)
    {
        route("POST", pattern, std::move(handler));
    }

    // Starts serving on a background thread.
    void start();

    int port() const { return m_port; }
    // "http://127.0.0.1:<port>" (no trailing slash).
    std::string baseURL() const;

    // A copy of the requests received so far, in arrival order.
    std::vector<ReceivedRequest> requests() const;
    // Blocks until at least `count` requests have arrived; false after a generous safety limit.
    bool waitForRequests(size_t count) const;

    // The underlying server, for settings the helpers above do not cover. Before start() only.
    httplib::Server &server() { return m_server; }

private:
    // Exposes the listening socket, whose backlog cpp-httplib sets too small for tests that
    // open many connections at once.
    class Server final : public httplib::Server
    {
    public:
        int listeningSocket() const { return svr_sock_; }
    };

    Server m_server;
    int m_port = 0;
    mutable Mutex m_mutex;
    mutable std::condition_variable_any m_changed;
    std::vector<ReceivedRequest> m_requests ONDRIX_GUARDED_BY(m_mutex);
    std::atomic<bool> m_listenReturned{false};
    std::thread m_thread; // last: joined in the destructor
};

} // namespace ondrix::test
