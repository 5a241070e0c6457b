#pragma once
// What a confined command needs beyond the sandbox's defaults, read from its text: the network
// for programs that read from it, and docker's socket for docker's reading rows. Pure;
// thread-safe.

#include <string_view>

namespace ondrix {

struct SandboxNeeds
{
    // Some program of the command reads from the network: a fetcher, a name lookup, ping, or a
    // reading subcommand that asks a server (a registry, a cluster, a forge).
    bool network = false;
    // The command runs docker, whose reading rows speak to its daemon's socket.
    bool dockerSocket = false;

    friend bool operator==(const SandboxNeeds &, const SandboxNeeds &) = default;
};

// The needs of `command` (any text): each simple command's program (after its assignments and
// the env and command wrappers) and its subcommand words. A text that cannot be read word by
// word needs nothing: it then runs with the defaults, the safer side.
SandboxNeeds sandboxNeeds(std::string_view command);

} // namespace ondrix
