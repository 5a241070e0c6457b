#include "OndrixCore/Storage/AppPaths.h"

#include <cstdlib>
#include <pwd.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace ondrix {

namespace {

std::optional<std::string> nonEmptyEnv(const char *name)
{
    const char *value = std::getenv(name);
    if (!value || !*value)
        return std::nullopt;
    return std::string(value);
}

std::filesystem::path homeFolder()
{
    if (auto home = nonEmptyEnv("HOME"))
        return *home;
    // Without HOME (a bare service environment), the account's home folder.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd *found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir && *found->pw_dir)
        return found->pw_dir;
    return "/";
}

std::filesystem::path defaultRoot()
{
    if (auto folder = nonEmptyEnv("ONDRIX_DATA_DIR"))
        return *folder;
    // The base-directory rules ignore a relative XDG_DATA_HOME.
    if (auto dataHome = nonEmptyEnv("XDG_DATA_HOME");
        dataHome && std::filesystem::path(*dataHome).is_absolute())
        return std::filesystem::path(*dataHome) / "Ondrix";
    return homeFolder() / ".local" / "share" / "Ondrix";
}

} // namespace

AppPaths::AppPaths(std::optional<std::filesystem::path> root)
    : root(root ? std::move(*root) : defaultRoot())
{}

} // namespace ondrix
