/*
 * Answers HTTP requests from scripts stored by method and full raw path. Catch-all routes hand
 * each request to replyFor(), which picks the endpoint's next reply under the mutex, while the
 * server keeps the record that requests() filters. Scripting and filtering build the path the same
 * way, root + "/" + path, so both match the same requests.
 */
#include "tests/support/FakeIntegrationService.h"

#include <algorithm>

namespace ondrix::test {

namespace {

// Without a '?', find() gives npos and substr() keeps the whole target; "/api/v3/items?page=2"
// becomes "/api/v3/items".
std::string withoutQuery(const std::string &target)
{
    return target.substr(0, target.find('?'));
}

// A JSON string literal of plain text (enough for the paths named in error messages).
std::string quoted(const std::string &text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

} // namespace

FakeIntegrationService::FakeIntegrationService()
{
    for (const char *method : {"GET", "POST", "PUT", "PATCH", "DELETE"}) {
        m_server.route(
            method, ".*",
            [this, method](const httplib::Request &request, httplib::Response &response) {
                const Reply reply = replyFor(method, withoutQuery(request.target));
                response.status = reply.status;
                response.set_content(reply.body, reply.contentType);
            });
    }
    // Started only once the routes above are registered, so the first request already finds them.
    m_server.start();
}

std::string FakeIntegrationService::baseURL() const
{
    return m_server.baseURL() + kRoot;
}

void FakeIntegrationService::script(const std::string &method, const std::string &path,
                                    std::vector<Reply> replies)
{
    MutexLock lock(m_mutex);
    // The position starts at 0 again, so a replaced script begins with its first new reply.
    m_scripts[{method, std::string(kRoot) + "/" + path}] = Script{std::move(replies), 0};
}

std::vector<ReceivedRequest> FakeIntegrationService::requests(const std::string &method,
                                                              const std::string &path) const
{
    const std::string wanted = std::string(kRoot) + "/" + path;
    std::vector<ReceivedRequest> matching;
    for (ReceivedRequest &request : m_server.requests()) {
        if (request.method == method && rawPath(request) == wanted)
            matching.push_back(std::move(request));
    }
    return matching;
}

std::string FakeIntegrationService::rawPath(const ReceivedRequest &request)
{
    return withoutQuery(request.target);
}

FakeIntegrationService::Reply FakeIntegrationService::replyFor(const std::string &method,
                                                               const std::string &rawPath)
{
    MutexLock lock(m_mutex);
    auto found = m_scripts.find({method, rawPath});
    // An empty list counts as no script; it must be caught here, because size() - 1 below would
    // wrap around at zero.
    if (found == m_scripts.end() || found->second.replies.empty())
        return json("{\"error\":{\"message\":" + quoted("No script for " + method + " " + rawPath) +
                        "}}",
                    404);
    Script &script = found->second;
    // With two replies, next goes 0, 1, 2 and stays at 2, so the indexes used are 0, 1, 1 and so
    // on. The reply is copied while the lock is held, since script() may replace the list
    // afterwards.
    const Reply reply = script.replies[std::min(script.next, script.replies.size() - 1)];
    if (script.next < script.replies.size())
        ++script.next;
    return reply;
}

} // namespace ondrix::test
