#include "OndrixCore/Storage/AppPaths.h"

#include "OndrixCore/Foundation/UserFolders.h"

#include <cstdlib>
#include <string>

namespace ondrix {

namespace {

std::optional<std::string> nonEmptyEnv(const char *name)
{
    const char *value = std::getenv(name);
    if (!value || !*value)
        return std::nullopt;
    return std::string(value);
}

std::filesystem::path defaultRoot()
{
    if (auto folder = nonEmptyEnv("ONDRIX_DATA_DIR"))
        return *folder;
    return baseFolder("XDG_DATA_HOME", ".local/share") / "Ondrix";
}

} // namespace

AppPaths::AppPaths(std::optional<std::filesystem::path> root)
    : root(root ? std::move(*root) : defaultRoot())
{}

} // namespace ondrix
