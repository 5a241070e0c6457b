#include "OndrixApp/Services/LaunchMode.h"

#include "OndrixApp/Services/DictationOutput.h"

#include <unistd.h>

extern char **environ;

namespace ondrix {

namespace {

std::optional<std::string> valueOf(const LaunchMode::Environment &environment, const char *name)
{
    const auto found = environment.find(name);
    if (found == environment.end())
        return std::nullopt;
    return found->second;
}

} // namespace

LaunchMode LaunchMode::select(const Environment &environment)
{
    const auto selfTest = valueOf(environment, "ONDRIX_SELFTEST_OUT");
    const auto dictation = valueOf(environment, "ONDRIX_DICTATION_TEST");
    const auto liveCheck = valueOf(environment, "ONDRIX_LIVE_CHECK_OUT");
    const auto snapshots = valueOf(environment, "ONDRIX_SNAPSHOT_DIR");

    LaunchMode mode;
    // Presence alone counts here, an empty value too.
    mode.allowsSecondInstance = selfTest || dictation || liveCheck || snapshots;
    if (selfTest && !selfTest->empty()) {
        mode.kind = Kind::selfTest;
        mode.path = *selfTest;
    } else if (dictation) {
        mode.kind = Kind::dictationTest;
        mode.path = *dictation;
        mode.dictationOut =
            valueOf(environment, "ONDRIX_DICTATION_OUT").value_or(std::string(kStandardOutputPath));
    } else if (liveCheck && !liveCheck->empty()) {
        mode.kind = Kind::liveCheck;
        mode.path = *liveCheck;
    } else if (snapshots && !snapshots->empty()) {
        mode.kind = Kind::snapshots;
        mode.path = *snapshots;
    }
    return mode;
}

LaunchMode::Environment LaunchMode::processEnvironment()
{
    Environment environment;
    for (char **entry = environ; entry && *entry; ++entry) {
        const std::string text = *entry;
        const size_t equals = text.find('=');
        if (equals == std::string::npos)
            continue;
        // The first definition of a name is the one getenv() sees.
        environment.emplace(text.substr(0, equals), text.substr(equals + 1));
    }
    return environment;
}

} // namespace ondrix
