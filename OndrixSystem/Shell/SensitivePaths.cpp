#include "OndrixSystem/Shell/SensitivePaths.h"

#include <algorithm>
#include <cstdlib>

namespace ondrix {

std::vector<std::filesystem::path> sensitivePaths(const BashSafety::DataFolder &dataFolder)
{
    std::vector<std::filesystem::path> paths;
    const auto add = [&](const std::filesystem::path &named) {
        const auto path = named.lexically_normal();
        if (path.is_absolute() && std::find(paths.begin(), paths.end(), path) == paths.end())
            paths.push_back(path);
    };
    add(dataFolder.path);
    // The keyring daemon keeps its files under the data home; the default one counts as well,
    // where a changed XDG_DATA_HOME moved only the lookup.
    if (!dataFolder.dataHome.empty())
        add(dataFolder.dataHome / "keyrings");
    if (!dataFolder.home.empty())
        add(dataFolder.home / ".local/share/keyrings");
    if (const char *runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        add(runtime);
    add("/tmp/.X11-unix");
    add("/run");
    add("/var/run");
    return paths;
}

} // namespace ondrix
