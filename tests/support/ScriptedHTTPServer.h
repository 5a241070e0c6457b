#pragma once
// An HTTP/1.1 server on 127.0.0.1 with a free port whose every reply a test can script: status,
// headers, a body written in pieces, pauses between the pieces that the test releases, a
// connection dropped in the middle of the body, and a wait for the client to hang up. It records
// every request it reads. The fakes of the model services (FakeModelServers.h) are built on it.
//
// Thread-safe: the server accepts and answers on its own threads from construction until it is
// destroyed; scripting and inspection may happen from any thread. Each connection carries one
// request ("Connection: close"). Waits end by events; a generous safety limit only keeps a
// broken test from hanging.

#include "OndrixCore/Foundation/Mutex.h"
#include "tests/support/LoopbackServer.h" // ReceivedRequest

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace ondrix::test {

// A point in a scripted body where the server stops until the test releases it. The test can
// also wait until the server has got there (everything before it is written).
class Pause final
{
public:
    // Unblocks the server (now or when it arrives). Idempotent.
    void release();
    // Blocks until the server has reached this pause. False after the safety limit.
    bool waitUntilReached();
    bool reached() const;

    // Server side: marks the pause reached and blocks until released (or the safety limit).
    void reachAndWait();

private:
    mutable Mutex m_mutex;
    std::condition_variable_any m_changed;
    bool m_reached ONDRIX_GUARDED_BY(m_mutex) = false;
    bool m_released ONDRIX_GUARDED_BY(m_mutex) = false;
};

// One scripted reply. Build it with the helpers, e.g.
//   ScriptedReply::streamed(200).header("content-type", "text/event-stream")
//       .write("data: 1\n\n").pause(p).write("data: 2\n\n")
struct ScriptedReply
{
    struct Step
    {
        enum class Kind {
            write,           // send `bytes` (one chunk when chunked)
            pause,           // wait until `pause` is released
            drop,            // close the connection at once, body unfinished
            awaitClientClose // wait until the client hangs up, then close
        };
        Kind kind = Kind::write;
        std::string bytes;
        std::shared_ptr<Pause> pause;
    };

    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    // Chunked transfer encoding, one chunk per write; otherwise the writes are concatenated and
    // sent with a Content-Length (pauses and drops then need chunked).
    bool chunked = false;
    std::vector<Step> steps;

    // A whole reply with a Content-Length body.
    static ScriptedReply whole(int status, std::string body, std::string contentType = {});
    // A chunked reply whose body follows from write()/pause()/drop()/awaitClientClose().
    static ScriptedReply streamed(int status = 200);

    ScriptedReply &header(std::string name, std::string value);
    ScriptedReply &write(std::string bytes);
    ScriptedReply &pause(std::shared_ptr<Pause> pause);
    ScriptedReply &drop();
    ScriptedReply &awaitClientClose();
};

class ScriptedHTTPServer final
{
public:
    // Returns the reply for a request that no queued reply is waiting for.
    using Handler = std::function<ScriptedReply(const ReceivedRequest &)>;

    // Binds 127.0.0.1 on a free port and starts answering. Without a handler, requests that
    // have no queued reply get 404.
    explicit ScriptedHTTPServer(Handler fallback = {});
    ~ScriptedHTTPServer();
    ScriptedHTTPServer(const ScriptedHTTPServer &) = delete;
    ScriptedHTTPServer &operator=(const ScriptedHTTPServer &) = delete;

    // Queues a reply for the next request with this method and path (without query), in order.
    void enqueue(const std::string &method, const std::string &path, ScriptedReply reply);
    // Replaces the fallback handler.
    void setHandler(Handler fallback);

    int port() const { return m_port; }
    // "http://127.0.0.1:<port>" (no trailing slash).
    std::string baseURL() const;

    // A copy of the requests read so far, in arrival order.
    std::vector<ReceivedRequest> requests() const;
    // Blocks until at least `count` requests have arrived. False after the safety limit.
    bool waitForRequests(size_t count) const;
    // How many awaitClientClose steps have seen the client hang up so far.
    size_t clientCloses() const;
    // Blocks until at least `count` awaitClientClose steps saw the client hang up.
    bool waitForClientCloses(size_t count) const;
    // Blocks until at least `count` replies have been written out to their end (finished,
    // dropped or closed by the client). False after the safety limit.
    bool waitForRepliesDone(size_t count) const;

private:
    void acceptLoop();
    void serve(int fd);
    ScriptedReply replyFor(const ReceivedRequest &request);

    int m_listenFd = -1;
    int m_port = 0;
    int m_wakeFds[2] = {-1, -1}; // a pipe that ends the accept loop

    mutable Mutex m_mutex;
    mutable std::condition_variable_any m_changed;
    Handler m_fallback ONDRIX_GUARDED_BY(m_mutex);
    std::map<std::pair<std::string, std::string>, std::deque<ScriptedReply>>
        m_queued ONDRIX_GUARDED_BY(m_mutex);
    std::vector<ReceivedRequest> m_requests ONDRIX_GUARDED_BY(m_mutex);
    std::set<int> m_openFds ONDRIX_GUARDED_BY(m_mutex);
    std::vector<std::shared_ptr<Pause>> m_pauses ONDRIX_GUARDED_BY(m_mutex);
    size_t m_clientCloses ONDRIX_GUARDED_BY(m_mutex) = 0;
    size_t m_repliesDone ONDRIX_GUARDED_BY(m_mutex) = 0;
    bool m_stopping ONDRIX_GUARDED_BY(m_mutex) = false;
    std::vector<std::thread> m_connections ONDRIX_GUARDED_BY(m_mutex);
    std::thread m_acceptThread; // last: joined in the destructor
};

} // namespace ondrix::test
