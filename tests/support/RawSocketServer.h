#pragma once
// A TCP server on 127.0.0.1 with a free port whose replies the test writes byte for byte: for
// chunked deliveries split where the test wants, connections held open, and noticing when the
// client hangs up. Every call blocks the calling thread; drive the server from one thread
// while the client under test runs on another. Waits end by events, never by sleeping; a
// generous safety limit only keeps a broken test from hanging.

#include <memory>
#include <string>
#include <string_view>

namespace ondrix::test {

// Writes all bytes to a connected socket; false once the peer is gone. Never raises SIGPIPE.
bool sendAll(int fd, std::string_view bytes);

class RawSocketServer final
{
public:
    class Connection final
    {
    public:
        explicit Connection(int fd) : m_fd(fd) {}
        ~Connection();
        Connection(const Connection &) = delete;
        Connection &operator=(const Connection &) = delete;

        // Reads up to the blank line that ends the request head and returns the head
        // (request line and header lines, CR LF included). Empty when the client closed first.
        std::string readRequestHead();

        // Writes all of `bytes`. Returns false when the client has gone.
        bool write(std::string_view bytes);
        // Writes `bytes` as one chunk of a chunked body (not empty), and the final empty chunk.
        bool writeChunk(std::string_view bytes);
        bool finishChunks();

        // Closes the server's end (further writes fail).
        void close();

        // Blocks until the client closes its end, discarding whatever it still sends.
        // Returns true once closed, false if the safety limit passed first.
        bool waitForClientClose();

    private:
        int m_fd = -1;
        std::string m_pending; // bytes read past the request head
    };

    RawSocketServer();
    ~RawSocketServer();
    RawSocketServer(const RawSocketServer &) = delete;
    RawSocketServer &operator=(const RawSocketServer &) = delete;

    int port() const { return m_port; }
    // "http://127.0.0.1:<port>" (no trailing slash).
    std::string baseURL() const;

    // Blocks until the next client connects. Returns nullptr if the safety limit passed first.
    std::unique_ptr<Connection> accept();

private:
    int m_fd = -1;
    int m_port = 0;
};

// A loopback port that refuses connections: bound, never listening, held until destroyed.
class RefusingPort final
{
public:
    RefusingPort();
    ~RefusingPort();
    RefusingPort(const RefusingPort &) = delete;
    RefusingPort &operator=(const RefusingPort &) = delete;

    int port() const { return m_port; }
    std::string baseURL() const;

private:
    int m_fd = -1;
    int m_port = 0;
};

} // namespace ondrix::test
