#pragma once
// How this launch runs, as its environment selects it: a normal start, or one of the diagnostic
// modes (the self-test, the dictation test, the live check, the window snapshots), each of which
// ends the process when done. Any of their four variables, present even with an empty value,
// also exempts the launch from the one-instance-per-user rule.
//
// A plain value; selecting is a pure function of the environment given.

#include <map>
#include <optional>
#include <string>

namespace ondrix {

struct LaunchMode
{
    using Environment = std::map<std::string, std::string>;

    // In the order the bootstrap looks for them: the first that applies wins.
    enum class Kind {
        normal,
        selfTest,      // ONDRIX_SELFTEST_OUT, not empty: before anything is built
        dictationTest, // ONDRIX_DICTATION_TEST, any value: before anything is built
        liveCheck,     // ONDRIX_LIVE_CHECK_OUT, not empty: once the model exists
        snapshots,     // ONDRIX_SNAPSHOT_DIR, not empty: once the model exists
    };

    Kind kind = Kind::normal;
    // Exempt from the single-instance rule.
    bool allowsSecondInstance = false;
    // The path the mode reads or writes (the report, the audio file, the snapshot folder).
    std::string path;
    // The dictation test's output: ONDRIX_DICTATION_OUT when present, else "/dev/stdout".
    std::string dictationOut;

    // The mode `environment` selects.
    static LaunchMode select(const Environment &environment);
    // The process's environment, as select() takes it.
    static Environment processEnvironment();

    friend bool operator==(const LaunchMode &, const LaunchMode &) = default;
};

} // namespace ondrix
