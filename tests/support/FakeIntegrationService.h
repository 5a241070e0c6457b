#pragma once
// A stand-in for the app-integration service's REST interface (version 3) on 127.0.0.1 with a
// free port, for tests of the integration client and tools against a real HTTP peer. Each
// endpoint answers from a script of replies that the test sets up; every request is recorded.
// Thread-safe: scripts may be changed while requests arrive (for example from an injected
// sleep between two polls).

#include "OndrixCore/Foundation/Mutex.h"
#include "tests/support/LoopbackServer.h"

#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace ondrix::test {

class FakeIntegrationService final
{
public:
    struct Reply
    {
        int status = 200;
        std::string body;
        std::string contentType = "application/json";
    };

    // The API root's path on the server; baseURL() ends with it.
    static constexpr const char *kRoot = "/api/v3";

    // A JSON reply (the body is sent as given, so a test can also send malformed JSON).
    static Reply json(std::string body, int status = 200)
    {
        return Reply{status, std::move(body), "application/json"};
    }
    // A reply of another kind, such as an HTML error page.
    static Reply text(std::string body, int status, std::string contentType = "text/html")
    {
        return Reply{status, std::move(body), std::move(contentType)};
    }

    // Starts serving at once.
    FakeIntegrationService();

    // "http://127.0.0.1:<port>/api/v3".
    std::string baseURL() const;

    // Scripts the replies of one endpoint: requests with `method` whose path, exactly as sent
    // (percent-encoding kept, query left out), is the root + "/" + `path` take the replies in
    // order, and the last one answers every further request. Replaces an earlier script of the
    // endpoint. A request without a script gets 404 with an error object naming it.
    void script(const std::string &method, const std::string &path, std::vector<Reply> replies);
    void script(const std::string &method, const std::string &path, Reply reply)
    {
        script(method, path, std::vector<Reply>{std::move(reply)});
    }

    // Every request received, in arrival order.
    std::vector<ReceivedRequest> requests() const { return m_server.requests(); }
    // The requests received for one endpoint (same matching as script()).
    std::vector<ReceivedRequest> requests(const std::string &method, const std::string &path) const;
    // Blocks until `count` requests have arrived; false after a safety limit.
    bool waitForRequests(size_t count) const { return m_server.waitForRequests(count); }

    // The raw path of a received request (its target without the query).
    static std::string rawPath(const ReceivedRequest &request);

private:
    struct Script
    {
        std::vector<Reply> replies;
        size_t next = 0;
    };

    Reply replyFor(const std::string &method, const std::string &rawPath);

    mutable Mutex m_mutex;
    std::map<std::pair<std::string, std::string>, Script> m_scripts ONDRIX_GUARDED_BY(m_mutex);
    LoopbackServer m_server; // last: stops serving before the scripts go
};

} // namespace ondrix::test
