#pragma once
// A named pipe that a child program writes to once it has reached a point; wait() returns what
// it wrote, so a test can act on a running program without sleeping. Confined to the test thread.

#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace ondrix::test {

class Rendezvous final
{
public:
    explicit Rendezvous(const std::filesystem::path &path) : m_path(path)
    {
        EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
    }

    const std::filesystem::path &path() const { return m_path; }

    // A shell command fragment that reaches the rendezvous.
    std::string signal() const { return "echo up > '" + m_path.string() + "'"; }

    // Blocks until the program has written a line (or 20 s pass, which fails the caller's
    // expectations instead of hanging the test).
    std::string wait()
    {
        const int fd = ::open(m_path.c_str(), O_RDONLY | O_NONBLOCK);
        std::string text;
        pollfd polled{fd, POLLIN, 0};
        while (::poll(&polled, 1, 20'000) > 0) {
            char buffer[256];
            const ssize_t count = ::read(fd, buffer, sizeof buffer);
            if (count <= 0)
                break;
            text.append(buffer, static_cast<size_t>(count));
            if (text.find('\n') != std::string::npos)
                break;
        }
        ::close(fd);
        return text;
    }

private:
    std::filesystem::path m_path;
};

} // namespace ondrix::test
