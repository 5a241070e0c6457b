#pragma once
// The arguments of bwrap for one confined command, in the order bwrap applies them: the
// namespaces and the read-only root with private /dev, /proc and /tmp (head), then the folder the
// command starts in (which the persistent shell adds as it runs it), then the private scratch
// folders, the sensitive places hidden and what the command's programs need put back (tail).
// Later mounts cover earlier ones, so nothing in the head or the start folder can show what the
// tail hides. Reads the file system (to resolve links) and the environment; thread-safe.

#include "OndrixSystem/Shell/BashSafety.h"
#include "OndrixSystem/Shell/SandboxNeeds.h"

#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace ondrix::SandboxArguments {

// Where the call's own files (its runner, its command, the shell's state) appear inside.
inline constexpr const char *kCallFolder = "/run/ondrix-call";
// The descriptor the persistent shell opens on the socket filter, when the tail names one.
inline constexpr int kFilterDescriptor = 8;

// Own user (no capabilities, no further user namespaces), process, IPC, host-name and cgroup
// namespaces, and the network's unless `needs` keeps it; the file system read-only, a /dev
// without block devices, a /proc of the command's own processes and an empty /tmp, with those
// of `visible` (absolute folders the command reads: the home folder, the session's folder) that
// lie in /tmp bound back read-only.
std::vector<std::string> head(const SandboxNeeds &needs,
                              std::span<const std::filesystem::path> visible);

// Empty scratch folders over the caches reading programs write (~/.cache, ~/.npm and the
// like), every existing sensitive place of `dataFolder`'s user hidden (sensitivePaths(), each
// where its links lead), the name-server list put back where it lies in a hidden place, docker's
// socket put back where `needs` asks for it, `callFolder` read-only at kCallFolder, and the
// socket filter read from kFilterDescriptor when `filtered`.
std::vector<std::string> tail(const SandboxNeeds &needs, const BashSafety::DataFolder &dataFolder,
                              const std::filesystem::path &callFolder, bool filtered);

} // namespace ondrix::SandboxArguments
