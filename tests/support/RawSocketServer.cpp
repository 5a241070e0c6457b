#include "tests/support/RawSocketServer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace ondrix::test {

namespace {

// A guard against a test that would otherwise hang; never a timing expectation.
constexpr int kSafetyLimitMs = 30'000;

// Binds a TCP socket to 127.0.0.1 on a free port; returns the socket and stores the port.
int bindLoopback(int &port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error("socket failed");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        ::close(fd);
        throw std::runtime_error("bind on 127.0.0.1 failed");
    }
    port = ntohs(address.sin_port);
    return fd;
}

// Waits until `fd` is readable (or hung up). False if the safety limit passed.
bool waitReadable(int fd)
{
    pollfd entry{fd, POLLIN, 0};
    while (true) {
        const int ready = ::poll(&entry, 1, kSafetyLimitMs);
        if (ready > 0)
            return true;
        if (ready == 0)
            return false;
        if (errno != EINTR)
            return false;
    }
}

} // namespace

RawSocketServer::Connection::~Connection()
{
    close();
}

std::string RawSocketServer::Connection::readRequestHead()
{
    char buffer[4096];
    while (true) {
        const size_t end = m_pending.find("\r\n\r\n");
        if (end != std::string::npos) {
            std::string head = m_pending.substr(0, end + 4);
            m_pending.erase(0, end + 4);
            return head;
        }
        if (m_fd < 0 || !waitReadable(m_fd))
            return {};
        const ssize_t n = ::recv(m_fd, buffer, sizeof(buffer), 0);
        if (n <= 0)
            return {};
        m_pending.append(buffer, static_cast<size_t>(n));
    }
}

bool sendAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        // MSG_NOSIGNAL: a client that has gone must not kill the test process with SIGPIPE.
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

bool RawSocketServer::Connection::write(std::string_view bytes)
{
    return m_fd >= 0 && sendAll(m_fd, bytes);
}

bool RawSocketServer::Connection::writeChunk(std::string_view bytes)
{
    char size[32];
    std::snprintf(size, sizeof(size), "%zx\r\n", bytes.size());
    return write(std::string(size) + std::string(bytes) + "\r\n");
}

bool RawSocketServer::Connection::finishChunks()
{
    return write("0\r\n\r\n");
}

void RawSocketServer::Connection::close()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

bool RawSocketServer::Connection::waitForClientClose()
{
    char buffer[4096];
    while (m_fd >= 0) {
        if (!waitReadable(m_fd))
            return false;
        const ssize_t n = ::recv(m_fd, buffer, sizeof(buffer), 0);
        if (n == 0)
            return true;
        if (n < 0 && errno != EINTR)
            return true; // reset by the client
    }
    return false;
}

RawSocketServer::RawSocketServer()
{
    m_fd = bindLoopback(m_port);
    if (::listen(m_fd, 16) != 0) {
        ::close(m_fd);
        throw std::runtime_error("listen failed");
    }
}

RawSocketServer::~RawSocketServer()
{
    ::close(m_fd);
}

std::string RawSocketServer::baseURL() const
{
    return "http://127.0.0.1:" + std::to_string(m_port);
}

std::unique_ptr<RawSocketServer::Connection> RawSocketServer::accept()
{
    if (!waitReadable(m_fd))
        return nullptr;
    const int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
        return nullptr;
    return std::make_unique<Connection>(fd);
}

RefusingPort::RefusingPort()
{
    // A bound port that never listens answers every connection attempt with a reset, and
    // holding it keeps any other process from taking it meanwhile.
    m_fd = bindLoopback(m_port);
}

RefusingPort::~RefusingPort()
{
    ::close(m_fd);
}

std::string RefusingPort::baseURL() const
{
    return "http://127.0.0.1:" + std::to_string(m_port);
}

} // namespace ondrix::test
