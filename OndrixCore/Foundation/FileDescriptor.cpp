/*
 * Repeats write() on whatever part of the view is left until it is empty, so an empty buffer gives
 * 0 without a call.
 */
#include "OndrixCore/Foundation/FileDescriptor.h"

#include <cerrno>

namespace ondrix {

int writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return 0;
}

} // namespace ondrix
