#include "OndrixSystem/Shell/SandboxArguments.h"

#include "OndrixSystem/Shell/SensitivePaths.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace ondrix::SandboxArguments {

namespace {

namespace fs = std::filesystem;

// Where `path` leads once its links are followed, when it exists.
std::optional<fs::path> existing(const fs::path &path)
{
    std::error_code error;
    auto resolved = fs::canonical(path, error);
    if (error)
        return std::nullopt;
    return resolved;
}

// Whether `path` is `folder` or lies inside it.
bool isWithin(const fs::path &path, const fs::path &folder)
{
    const auto relative = path.lexically_relative(folder);
    return !relative.empty() && *relative.begin() != "..";
}

// The socket docker's client speaks to: DOCKER_HOST's, or the system daemon's.
fs::path dockerSocket()
{
    constexpr std::string_view kUnix = "unix://";
    if (const char *host = std::getenv("DOCKER_HOST");
        host && std::string_view(host).starts_with(kUnix))
        return std::string_view(host).substr(kUnix.size());
    return "/var/run/docker.sock";
}

void bindReadOnly(std::vector<std::string> &arguments, const fs::path &path)
{
    arguments.insert(arguments.end(), {"--ro-bind", path.string(), path.string()});
}

} // namespace

std::vector<std::string> head(const SandboxNeeds &needs, std::span<const fs::path> visible)
{
    std::vector<std::string> arguments = {
        "--unshare-user", "--unshare-pid", "--unshare-ipc", "--unshare-uts", "--unshare-cgroup-try",
    };
    if (!needs.network)
        arguments.push_back("--unshare-net");
    // Without capabilities (bwrap keeps them for root) and further user namespaces nothing
    // inside can take a mount of the tail away; without a terminal of its own session it can
    // type nothing into one; and it ends with the shell that runs it. The confined shell is its
    // own first process, which saves the start of a reaper (it reaps its children itself).
    arguments.insert(arguments.end(), {"--disable-userns", "--cap-drop", "ALL", "--new-session",
                                       "--as-pid-1", "--die-with-parent", "--ro-bind", "/", "/",
                                       "--dev", "/dev", "--proc", "/proc", "--tmpfs", "/tmp"});
    for (const auto &folder : visible) {
        if (const auto resolved = existing(folder); resolved && isWithin(*resolved, "/tmp"))
            bindReadOnly(arguments, *resolved);
    }
    return arguments;
}

std::vector<std::string> tail(const SandboxNeeds &needs, const BashSafety::DataFolder &dataFolder,
                              const fs::path &callFolder, bool filtered)
{
    std::vector<std::string> arguments;
    // Reading programs keep caches; each gets an empty one that goes with the call.
    if (!dataFolder.home.empty()) {
        const char *cacheHome = std::getenv("XDG_CACHE_HOME");
        const fs::path cache = cacheHome && fs::path(cacheHome).is_absolute()
                                   ? fs::path(cacheHome)
                                   : dataFolder.home / ".cache";
        for (const auto &folder :
             {cache, dataFolder.home / ".npm", dataFolder.home / ".cargo/registry",
              dataFolder.home / ".cargo/git"}) {
            std::error_code error;
            if (const auto resolved = existing(folder);
                resolved && fs::is_directory(*resolved, error))
                arguments.insert(arguments.end(), {"--tmpfs", resolved->string()});
        }
    }

    // The sensitive places, where their links lead (a link to one leads into what hides it).
    std::vector<fs::path> hidden;
    for (const auto &path : sensitivePaths(dataFolder)) {
        const auto resolved = existing(path);
        if (!resolved || std::find(hidden.begin(), hidden.end(), *resolved) != hidden.end())
            continue;
        hidden.push_back(*resolved);
        std::error_code error;
        if (fs::is_directory(*resolved, error))
            arguments.insert(arguments.end(), {"--tmpfs", resolved->string()});
        else
            arguments.insert(arguments.end(), {"--ro-bind", "/dev/null", resolved->string()});
    }
    const auto isHidden = [&](const fs::path &path) {
        return std::any_of(hidden.begin(), hidden.end(),
                           [&](const fs::path &place) { return isWithin(path, place); });
    };

    // The name servers' list, which a resolver daemon keeps under /run: a file, no socket.
    if (const auto servers = existing("/etc/resolv.conf"); servers && isHidden(*servers)) {
        std::error_code error;
        if (fs::is_regular_file(*servers, error))
            bindReadOnly(arguments, *servers);
    }
    if (needs.dockerSocket) {
        if (const auto socket = existing(dockerSocket()))
            bindReadOnly(arguments, *socket);
    }
    arguments.insert(arguments.end(), {"--ro-bind", callFolder.string(), kCallFolder});
    if (filtered)
        arguments.insert(arguments.end(), {"--seccomp", std::to_string(kFilterDescriptor)});
    return arguments;
}

} // namespace ondrix::SandboxArguments
