#include "OndrixCore/Insights/ActivityLog.h"

#include "OndrixCore/Foundation/Error.h"
#include "OndrixCore/Foundation/FileDescriptor.h"
#include "OndrixCore/Foundation/JSONCoding.h"
#include "OndrixCore/Storage/AtomicFile.h"

#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace ondrix {

namespace {

constexpr std::string_view kDayPattern = "yyyy-MM-dd";
constexpr mode_t kDayFileMode = 0600;

[[noreturn]] void fail(const char *verb, const std::filesystem::path &path, int error)
{
    throw Error(std::string("Could not ") + verb + " '" + path.string() +
                "': " + std::system_category().message(error));
}

// Appends `line` to the open day file so that the file holds whole lines only: a file that ends
// inside a line (a write cut off by a crash) gets a line break first, so the fragment stays a
// line of its own that readers skip, and a write that fails part-way (a full disk, a size
// limit) is cut back off, leaving the file as it was. Returns 0 or errno.
int appendLine(int fd, std::string line)
{
    struct stat info;
    if (::fstat(fd, &info) != 0)
        return errno;
    const off_t former = info.st_size;
    if (former > 0) {
        char last = '\n';
        ssize_t got = 0;
        do {
            got = ::pread(fd, &last, 1, former - 1);
        } while (got < 0 && errno == EINTR);
        if (got < 0)
            return errno;
        if (got == 1 && last != '\n')
            line.insert(line.begin(), '\n');
    }
    const int error = writeAll(fd, line);
    if (error) {
        // Best effort: when even this fails, the reader still skips the broken line, and the
        // next append starts on a line of its own.
        while (::ftruncate(fd, former) != 0 && errno == EINTR) {
        }
    }
    return error;
}

} // namespace

ActivityLog::ActivityLog(std::filesystem::path directory, int64_t keepDays,
                         const Calendar &calendar, Clock clock)
    : m_directory(std::move(directory)), m_keepDays(keepDays),
      m_days(calendar.timeZoneID(), "en_US_POSIX"), m_clock(std::move(clock))
{
    try {
        createPrivateFolders(m_directory);
    } catch (const Error &) {
        // Each append and read reports or skips the missing folder on its own.
    }
    // A day file whose first sample was being written when the program was killed leaves its
    // temporary behind; nothing else would ever remove it.
    removeLeftoverTemporaries(m_directory);
}

std::string ActivityLog::dayName(Date date) const
{
    return m_days.format(date, kDayPattern);
}

void ActivityLog::append(const ActivitySample &sample)
{
    std::string line =
        toJSON(sample, DateCoding::iso8601).serialized({.pretty = false, .escapeSlashes = true});
    line += '\n';

    std::lock_guard lock(m_mutex);
    const std::filesystem::path path = m_directory / (dayName(sample.date) + ".jsonl");

    // Opening without O_CREAT is the existence test: a day file that is there but cannot be
    // written must fail here, never be replaced by a new file holding only this line.
    const int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CLOEXEC);
    if (fd >= 0) {
        const int error = appendLine(fd, line);
        ::close(fd);
        if (error)
            fail("add a sample to", path, error);
        return;
    }
    if (errno != ENOENT)
        fail("add a sample to", path, errno);

    // The first sample of the day: the file appears whole, private from its first byte.
    writeFileAtomically(path, line, kDayFileMode);
    prune();
}

std::vector<ActivitySample> ActivityLog::samples(int64_t days, Date now)
{
    std::vector<ActivitySample> result;
    if (days <= 0)
        return result;
    std::lock_guard lock(m_mutex);
    for (int64_t offset = days - 1; offset >= 0; --offset) {
        const auto day = m_days.addingDays(now, -offset);
        if (!day)
            continue;
        std::optional<std::string> content;
        try {
            content = readFileIfExists(m_directory / (dayName(*day) + ".jsonl"));
        } catch (const Error &) {
            continue;
        }
        if (!content)
            continue;
        std::string_view rest = *content;
        while (!rest.empty()) {
            const size_t end = rest.find('\n');
            const std::string_view piece = rest.substr(0, end);
            rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
            if (piece.empty())
                continue;
            try {
                result.push_back(fromJSON<ActivitySample>(JSONValue::parse(piece)));
            } catch (const Error &) {
                // A damaged or foreign line costs only itself.
            }
        }
    }
    return result;
}

void ActivityLog::clear()
{
    std::lock_guard lock(m_mutex);
    std::vector<std::filesystem::path> items;
    std::error_code error;
    for (std::filesystem::directory_iterator it(m_directory, error), end; !error && it != end;
         it.increment(error))
        items.push_back(it->path());
    for (const auto &item : items) {
        std::error_code removal;
        std::filesystem::remove_all(item, removal);
        if (removal)
            fail("remove", item, removal.value());
    }
}

void ActivityLog::prune()
{
    if (m_keepDays == std::numeric_limits<int64_t>::min())
        return; // no date that far back
    const auto cutoff = m_days.addingDays(m_clock(), -m_keepDays);
    if (!cutoff)
        return;
    std::vector<std::filesystem::path> old;
    std::error_code error;
    for (std::filesystem::directory_iterator it(m_directory, error), end; !error && it != end;
         it.increment(error)) {
        const auto day = m_days.parse(it->path().stem().string(), kDayPattern);
        if (day && *day < *cutoff)
            old.push_back(it->path());
    }
    for (const auto &item : old) {
        std::error_code ignored; // tried again at the next prune
        std::filesystem::remove_all(item, ignored);
    }
}

} // namespace ondrix
