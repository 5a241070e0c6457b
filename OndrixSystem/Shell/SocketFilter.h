#pragma once
// A system-call filter for a confined command that keeps the network: it may not create local
// (Unix) sockets, so the abstract sockets of the desktop (the X server's, a session bus's),
// which the shared network namespace would leave reachable, stay out of its reach, as do
// io_uring rings, which create sockets around the filter. Pure; thread-safe.

#include <string>

namespace ondrix {

// The filter as the bytes of a classic BPF program for seccomp (what bwrap's --seccomp reads),
// or empty where this build knows no filter for its processor. Programs of another system-call
// table (32-bit ones) have every call refused.
std::string unixSocketFilter();

} // namespace ondrix
