#include "OndrixApp/Services/EventLog.h"

#include "OndrixCore/Storage/AtomicFile.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace ondrix {

std::string EventLog::line(Date time, std::string_view message)
{
    // Without a precision, to_chars writes the shortest digits that read back to the same
    // double; the fixed format keeps an exponent out of it, even for huge values.
    char digits[400];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, time.secondsSince1970,
                                            std::chars_format::fixed);
    std::string text = error == std::errc() ? std::string(digits, end) : std::string("0");
    if (text.find('.') == std::string::npos)
        text += ".0";
    text += ' ';
    text += message;
    text += '\n';
    return text;
}

void EventLog::append(const std::filesystem::path &path, std::string_view line)
{
    // No O_CREAT: only an existing file is appended to. O_NONBLOCK keeps a named pipe that
    // nobody reads from stopping the caller; it changes nothing for a regular file.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        // Only a missing file is written whole. Replacing one that merely refused to open (no
        // permission, a pipe, a folder) would throw away what it held.
        if (errno != ENOENT)
            return;
        try {
            writeFileAtomically(path, line, NewFileAccess::ownerOnly);
        } catch (...) {
        }
        return;
    }
    while (!line.empty()) {
        const ssize_t written = ::write(fd, line.data(), line.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            break;
        line.remove_prefix(size_t(written));
    }
    ::close(fd);
}

void EventLog::write(std::string_view message)
{
    const char *path = std::getenv(kVariable);
    if (!path || !*path)
        return;
    append(path, line(Date::now(), message));
}

} // namespace ondrix
