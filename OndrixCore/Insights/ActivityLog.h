#pragma once
// The once-a-minute activity samples on disk: one JSON-lines file per local calendar day,
// "<yyyy-MM-dd>.jsonl", readable by the user only (0600). Reads back the samples of the last
// few days and deletes day files older than its keep period by itself.
//
// Thread-safe: one lock serialises whole operations, so two appends never interleave their
// lines and a read never sees a day file half made. Every call except directory() blocks on
// local disk I/O.

#include "OndrixCore/Foundation/Calendar.h"
#include "OndrixCore/Foundation/Date.h"
#include "OndrixCore/Insights/ActivitySample.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace ondrix {

class ActivityLog final
{
public:
    using Clock = std::function<Date()>;

    // A log over `directory` that keeps `keepDays` days of files. Day names and day arithmetic
    // use `calendar`'s zone as it is now (production passes Calendar::current()), with fixed
    // Western digits whatever the user's locale; `clock` tells pruning the current time.
    // Creates the folder and missing folders above it with mode 0700; a failure is ignored
    // (operations then fail one by one). Removes the temporaries that saves of new day files
    // killed half-way left in the folder (removeLeftoverTemporaries). Never throws.
    ActivityLog(std::filesystem::path directory, int64_t keepDays,
                const Calendar &calendar = Calendar::current(), Clock clock = &Date::now);

    const std::filesystem::path &directory() const { return m_directory; }

    // Adds one compact JSON line for the sample to the day file of the sample's own date. An
    // existing day file is only ever appended to: when it cannot be written, this throws and
    // the file keeps its bytes (a write that fails part-way is cut back off); a file that ends
    // inside a line gets a line break before the sample. A missing day file is created with
    // mode 0600 from its first byte, and older day files are then pruned. Throws JSONError when the
    // sample cannot be encoded (nothing is touched then) and ondrix::Error when the line was not
    // stored.
    void append(const ActivitySample &sample);

    // The samples in the day files of `now`'s day and the `days - 1` days before it, oldest
    // day first and in file order within a day. Missing or unreadable files and lines that do
    // not decode are skipped. Empty when `days` is 0 or less. Never throws.
    std::vector<ActivitySample> samples(int64_t days, Date now);

    // Deletes every item in the folder, day files and anything else, keeping the folder.
    // Throws ondrix::Error for the first item that could not be removed; items not reached yet
    // remain.
    void clear();

private:
    std::string dayName(Date date) const;
    // Deletes the items whose name without extension is a day before the keep period.
    // Called with m_mutex held. Never throws.
    void prune();

    const std::filesystem::path m_directory;
    const int64_t m_keepDays;
    const Calendar m_days; // the zone fixed at creation, in the POSIX locale
    const Clock m_clock;
    std::mutex m_mutex; // held for each whole operation: it guards the folder's files
};

} // namespace ondrix
