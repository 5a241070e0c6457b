#include "OndrixCore/Foundation/UserFolders.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace ondrix {

std::filesystem::path homeFolder()
{
    if (const char *home = std::getenv("HOME"); home && *home)
        return home;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd *found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir && *found->pw_dir)
        return found->pw_dir;
    return "/";
}

std::filesystem::path baseFolder(const char *variable, const std::filesystem::path &underHome)
{
    if (const char *value = std::getenv(variable); value && *value == '/')
        return value;
    return homeFolder() / underHome;
}

} // namespace ondrix
