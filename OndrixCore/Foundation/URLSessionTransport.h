#pragma once
// The production HTTPTransport, on libcurl. Thread-safe: any number of send() and streamLines()
// calls may run at once from any threads. One I/O thread, owned by the transport, drives every
// transfer; the calls hand their requests to it and block until it answers.
// Destroying the transport stops its I/O thread; transfers still running then end as cancelled.
// Streams it returned may outlive it.

#include "OndrixCore/Foundation/HTTPTransport.h"
#include "OndrixCore/Foundation/ThreadOwner.h"

#include <map>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

namespace ondrix {

namespace detail {
struct TransportLoop; // the I/O thread's shared state: curl multi handle and command queue
}

class URLSessionTransport final : public HTTPTransport
{
public:
    URLSessionTransport();
    // shutdown()
    ~URLSessionTransport() override;
    URLSessionTransport(const URLSessionTransport &) = delete;
    URLSessionTransport &operator=(const URLSessionTransport &) = delete;

    // Redirects are followed. The request's time-out is an idle time-out (connecting, or a
    // pause in the exchange), never a limit on the whole exchange. The proxy variables of the
    // environment are honoured, except for this computer (localhost, 127.0.0.0/8, [::1]), which
    // is always reached directly. Throws TransportError when the request itself is malformed
    // (no URL, a method or header field with line breaks).
    HTTPResponse send(const HTTPRequest &request, std::stop_token stop) override;
    HTTPLineStream streamLines(const HTTPRequest &request, std::stop_token stop) override;

    // The header map of one response head given as raw header lines ("Name: value\r\n"; status
    // and blank lines are skipped): names lower-cased, values trimmed. When two names differ
    // only in case, the later value wins.
    static std::map<std::string, std::string> headers(const std::vector<std::string> &rawLines);

    // Stops the I/O thread: transfers in flight end as cancelled, and every later send() or
    // streamLines() throws Cancelled at once. Blocks until the thread has stopped; later calls
    // do nothing.
    void shutdown();

private:
    std::once_flag m_shutdown;
    std::shared_ptr<detail::TransportLoop> m_loop;
    std::stop_source m_stop; // the I/O thread's
    ThreadOwner m_threads;   // last: stops and joins before m_loop goes
};

} // namespace ondrix
