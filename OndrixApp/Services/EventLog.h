#pragma once
// The developer event log: when ONDRIX_EVENT_LOG names a file, each event the application traces
// (how the panel and dictation were triggered) becomes one line there, the time in seconds since
// 1970 with its fraction, a space and the message. Logging never affects the caller: every
// failure is ignored and nothing is thrown. Plain functions without a lock, safe on any thread;
// the application writes from the GUI thread only, so its lines never interleave.

#include "OndrixCore/Foundation/Date.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace ondrix {

class EventLog final
{
public:
    EventLog() = delete;

    // The environment variable naming the log file; unset or empty turns the log off.
    static constexpr const char *kVariable = "ONDRIX_EVENT_LOG";

    // "<seconds> <message>\n": the seconds as the shortest decimal that reads back to the same
    // double, in fixed notation (never an exponent) with at least one fraction digit
    // ("1718000000.0").
    static std::string line(Date time, std::string_view message);

    // Appends `line` to the file at `path`. A missing file is created holding just the line,
    // written atomically; a file that exists but cannot be opened for writing (a folder, a pipe
    // nobody reads, no permission) is left alone. Blocks briefly on disk; never throws.
    static void append(const std::filesystem::path &path, std::string_view line);

    // Appends the line of `message` at the current time to the file that kVariable names, if
    // any. Never throws.
    static void write(std::string_view message);
};

} // namespace ondrix
