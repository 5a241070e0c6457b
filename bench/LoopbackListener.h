#pragma once
// A listening socket on 127.0.0.1 at a port the system picks, for the benchmarks' own loopback
// servers. A benchmark cannot go on without it: a failure ends the process with `who` named.

#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ondrix::bench {

struct LoopbackListener
{
    int socket = -1;
    int port = 0;
};

inline LoopbackListener listenOnLoopback(int backlog, const char *who)
{
    LoopbackListener listener;
    listener.socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener.socket < 0 ||
        ::bind(listener.socket, reinterpret_cast<sockaddr *>(&address), length) != 0 ||
        ::listen(listener.socket, backlog) != 0 ||
        ::getsockname(listener.socket, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        std::perror(who);
        std::exit(1);
    }
    listener.port = ntohs(address.sin_port);
    return listener;
}

} // namespace ondrix::bench
