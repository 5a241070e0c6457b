#include "tests/support/ScriptedHTTPServer.h"

#include "tests/support/RawSocketServer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace ondrix::test {

namespace {

// A guard against a test that would otherwise hang; never a timing expectation.
constexpr int kSafetyLimitMs = 30'000;
constexpr auto kSafetyLimit = std::chrono::milliseconds(kSafetyLimitMs);

std::string lowerASCII(std::string text)
{
    for (char &c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string trimmed(const std::string &text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    const size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

const char *reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 408:
        return "Request Timeout";
    case 409:
        return "Conflict";
    case 422:
        return "Unprocessable Entity";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    case 529:
        return "Overloaded";
    default:
        return "Status";
    }
}

// Waits until `fd` is readable or hung up. False after the safety limit or on an error.
bool waitReadable(int fd)
{
    pollfd entry{fd, POLLIN, 0};
    while (true) {
        const int ready = ::poll(&entry, 1, kSafetyLimitMs);
        if (ready > 0)
            return true;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

std::string hex(size_t value)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    do {
        text.insert(text.begin(), digits[value % 16]);
        value /= 16;
    } while (value != 0);
    return text;
}

} // namespace

// ---- Pause -----------------------------------------------------------------------------

void Pause::release()
{
    {
        MutexLock lock(m_mutex);
        m_released = true;
    }
    m_changed.notify_all();
}

bool Pause::waitUntilReached()
{
    MutexLock lock(m_mutex);
    return m_changed.wait_for(lock, kSafetyLimit,
                              [this]() ONDRIX_REQUIRES(m_mutex) { return m_reached; });
}

bool Pause::reached() const
{
    MutexLock lock(m_mutex);
    return m_reached;
}

void Pause::reachAndWait()
{
    MutexLock lock(m_mutex);
    m_reached = true;
    m_changed.notify_all();
    m_changed.wait_for(lock, kSafetyLimit,
                       [this]() ONDRIX_REQUIRES(m_mutex) { return m_released; });
}

// ---- ScriptedReply ---------------------------------------------------------------------

ScriptedReply ScriptedReply::whole(int status, std::string body, std::string contentType)
{
    ScriptedReply reply;
    reply.status = status;
    if (!contentType.empty())
        reply.headers.emplace_back("Content-Type", std::move(contentType));
    reply.steps.push_back({Step::Kind::write, std::move(body), nullptr});
    return reply;
}

ScriptedReply ScriptedReply::streamed(int status)
{
    ScriptedReply reply;
    reply.status = status;
    reply.chunked = true;
    return reply;
}

ScriptedReply &ScriptedReply::header(std::string name, std::string value)
{
    headers.emplace_back(std::move(name), std::move(value));
    return *this;
}

ScriptedReply &ScriptedReply::write(std::string bytes)
{
    steps.push_back({Step::Kind::write, std::move(bytes), nullptr});
    return *this;
}

ScriptedReply &ScriptedReply::pause(std::shared_ptr<Pause> pause)
{
    steps.push_back({Step::Kind::pause, {}, std::move(pause)});
    return *this;
}

ScriptedReply &ScriptedReply::drop()
{
    steps.push_back({Step::Kind::drop, {}, nullptr});
    return *this;
}

ScriptedReply &ScriptedReply::awaitClientClose()
{
    steps.push_back({Step::Kind::awaitClientClose, {}, nullptr});
    return *this;
}

// ---- ScriptedHTTPServer ----------------------------------------------------------------

ScriptedHTTPServer::ScriptedHTTPServer(Handler fallback) : m_fallback(std::move(fallback))
{
    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listenFd < 0)
        throw std::runtime_error("socket failed");
    const int yes = 1;
    ::setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (::bind(m_listenFd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0 ||
        ::getsockname(m_listenFd, reinterpret_cast<sockaddr *>(&address), &length) != 0 ||
        ::listen(m_listenFd, 128) != 0 || ::pipe2(m_wakeFds, O_CLOEXEC) != 0) {
        ::close(m_listenFd);
        throw std::runtime_error("listening on 127.0.0.1 failed");
    }
    m_port = ntohs(address.sin_port);
    m_acceptThread = std::thread([this] { acceptLoop(); });
}

ScriptedHTTPServer::~ScriptedHTTPServer()
{
    std::vector<std::shared_ptr<Pause>> pauses;
    {
        MutexLock lock(m_mutex);
        m_stopping = true;
        // Unblocks every connection thread waiting in a read or a poll.
        for (int fd : m_openFds)
            ::shutdown(fd, SHUT_RDWR);
        pauses = m_pauses;
    }
    m_changed.notify_all();
    for (const auto &pause : pauses)
        pause->release();
    const char byte = 0;
    [[maybe_unused]] const ssize_t written = ::write(m_wakeFds[1], &byte, 1);
    m_acceptThread.join();
    std::vector<std::thread> connections;
    {
        MutexLock lock(m_mutex);
        connections.swap(m_connections);
    }
    for (auto &thread : connections)
        thread.join();
    ::close(m_listenFd);
    ::close(m_wakeFds[0]);
    ::close(m_wakeFds[1]);
}

void ScriptedHTTPServer::enqueue(const std::string &method, const std::string &path,
                                 ScriptedReply reply)
{
    MutexLock lock(m_mutex);
    m_queued[{method, path}].push_back(std::move(reply));
}

void ScriptedHTTPServer::setHandler(Handler fallback)
{
    MutexLock lock(m_mutex);
    m_fallback = std::move(fallback);
}

std::string ScriptedHTTPServer::baseURL() const
{
    return "http://127.0.0.1:" + std::to_string(m_port);
}

std::vector<ReceivedRequest> ScriptedHTTPServer::requests() const
{
    MutexLock lock(m_mutex);
    return m_requests;
}

bool ScriptedHTTPServer::waitForRequests(size_t count) const
{
    MutexLock lock(m_mutex);
    return m_changed.wait_for(
        lock, kSafetyLimit, [&]() ONDRIX_REQUIRES(m_mutex) { return m_requests.size() >= count; });
}

size_t ScriptedHTTPServer::clientCloses() const
{
    MutexLock lock(m_mutex);
    return m_clientCloses;
}

bool ScriptedHTTPServer::waitForClientCloses(size_t count) const
{
    MutexLock lock(m_mutex);
    return m_changed.wait_for(lock, kSafetyLimit,
                              [&]() ONDRIX_REQUIRES(m_mutex) { return m_clientCloses >= count; });
}

bool ScriptedHTTPServer::waitForRepliesDone(size_t count) const
{
    MutexLock lock(m_mutex);
    return m_changed.wait_for(lock, kSafetyLimit,
                              [&]() ONDRIX_REQUIRES(m_mutex) { return m_repliesDone >= count; });
}

void ScriptedHTTPServer::acceptLoop()
{
    while (true) {
        pollfd entries[2] = {{m_listenFd, POLLIN, 0}, {m_wakeFds[0], POLLIN, 0}};
        const int ready = ::poll(entries, 2, -1);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (entries[1].revents != 0)
            return;
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        MutexLock lock(m_mutex);
        if (m_stopping) {
            ::close(fd);
            return;
        }
        m_openFds.insert(fd);
        m_connections.emplace_back([this, fd] { serve(fd); });
    }
}

ScriptedReply ScriptedHTTPServer::replyFor(const ReceivedRequest &request)
{
    Handler fallback;
    {
        MutexLock lock(m_mutex);
        auto queued = m_queued.find({request.method, request.path});
        if (queued != m_queued.end() && !queued->second.empty()) {
            ScriptedReply reply = std::move(queued->second.front());
            queued->second.pop_front();
            return reply;
        }
        fallback = m_fallback;
    }
    // The handler is the test's code: called outside the lock.
    if (fallback)
        return fallback(request);
    return ScriptedReply::whole(404, "no reply scripted for " + request.method + " " + request.path,
                                "text/plain");
}

void ScriptedHTTPServer::serve(int fd)
{
    auto finish = [&](bool clientClosed) {
        MutexLock lock(m_mutex);
        m_openFds.erase(fd);
        ::close(fd);
        ++m_repliesDone;
        if (clientClosed)
            ++m_clientCloses;
        m_changed.notify_all();
    };

    // Request head.
    std::string buffer;
    char chunk[8192];
    size_t headEnd = std::string::npos;
    while ((headEnd = buffer.find("\r\n\r\n")) == std::string::npos) {
        if (!waitReadable(fd))
            return finish(false);
        const ssize_t n = ::recv(fd, chunk, sizeof(chunk), 0);
        if (n <= 0)
            return finish(false);
        buffer.append(chunk, static_cast<size_t>(n));
    }
    ReceivedRequest request;
    const std::string head = buffer.substr(0, headEnd);
    buffer.erase(0, headEnd + 4);
    size_t lineEnd = head.find("\r\n");
    const std::string requestLine = head.substr(0, lineEnd);
    const size_t firstSpace = requestLine.find(' ');
    const size_t secondSpace = requestLine.find(' ', firstSpace + 1);
    request.method = requestLine.substr(0, firstSpace);
    request.target = requestLine.substr(firstSpace + 1, secondSpace - firstSpace - 1);
    request.path = request.target.substr(0, request.target.find('?'));
    while (lineEnd != std::string::npos) {
        const size_t start = lineEnd + 2;
        lineEnd = head.find("\r\n", start);
        const std::string line =
            head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
        const size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        request.headers[lowerASCII(line.substr(0, colon))] = trimmed(line.substr(colon + 1));
    }

    if (auto expect = request.header("expect"); expect && lowerASCII(*expect) == "100-continue")
        sendAll(fd, "HTTP/1.1 100 Continue\r\n\r\n");

    // Request body (curl sends a length with every body it posts).
    size_t length = 0;
    if (auto value = request.header("content-length"))
        length = static_cast<size_t>(std::stoull(*value));
    while (buffer.size() < length) {
        if (!waitReadable(fd))
            return finish(false);
        const ssize_t n = ::recv(fd, chunk, sizeof(chunk), 0);
        if (n <= 0)
            return finish(false);
        buffer.append(chunk, static_cast<size_t>(n));
    }
    request.body = buffer.substr(0, length);
    {
        MutexLock lock(m_mutex);
        m_requests.push_back(request);
    }
    m_changed.notify_all();

    ScriptedReply reply = replyFor(request);
    {
        MutexLock lock(m_mutex);
        for (const auto &step : reply.steps) {
            if (step.pause)
                m_pauses.push_back(step.pause);
        }
        if (m_stopping) {
            for (const auto &step : reply.steps) {
                if (step.pause)
                    step.pause->release();
            }
        }
    }

    std::string out =
        "HTTP/1.1 " + std::to_string(reply.status) + " " + reasonPhrase(reply.status) + "\r\n";
    for (const auto &[name, value] : reply.headers)
        out += name + ": " + value + "\r\n";
    if (reply.chunked) {
        out += "Transfer-Encoding: chunked\r\n";
    } else {
        size_t total = 0;
        for (const auto &step : reply.steps)
            total += step.bytes.size();
        out += "Content-Length: " + std::to_string(total) + "\r\n";
    }
    out += "Connection: close\r\n\r\n";
    if (!sendAll(fd, out))
        return finish(false);

    for (const auto &step : reply.steps) {
        switch (step.kind) {
        case ScriptedReply::Step::Kind::write:
            if (step.bytes.empty())
                break;
            if (!sendAll(fd, reply.chunked ? hex(step.bytes.size()) + "\r\n" + step.bytes + "\r\n"
                                           : step.bytes))
                return finish(false);
            break;
        case ScriptedReply::Step::Kind::pause:
            step.pause->reachAndWait();
            break;
        case ScriptedReply::Step::Kind::drop:
            return finish(false);
        case ScriptedReply::Step::Kind::awaitClientClose:
            while (true) {
                if (!waitReadable(fd))
                    return finish(false);
                const ssize_t n = ::recv(fd, chunk, sizeof(chunk), 0);
                if (n > 0)
                    continue; // whatever the client still sends is discarded
                if (n < 0 && errno == EINTR)
                    continue;
                bool stopping;
                {
                    MutexLock lock(m_mutex);
                    stopping = m_stopping;
                }
                return finish(!stopping);
            }
        }
    }
    if (reply.chunked)
        sendAll(fd, "0\r\n\r\n");
    finish(false);
}

} // namespace ondrix::test
