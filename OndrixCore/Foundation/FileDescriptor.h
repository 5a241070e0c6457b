#pragma once
// Owns one open file descriptor and closes it when destroyed. Move-only; confined to its owner.
// writeAll() writes a whole buffer to a descriptor.

#include <string_view>
#include <unistd.h>

namespace ondrix {

class FileDescriptor final
{
public:
    explicit FileDescriptor(int fd = -1) : m_fd(fd) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(FileDescriptor &&other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    FileDescriptor &operator=(FileDescriptor &&other) noexcept
    {
        if (this != &other) {
            if (m_fd >= 0)
                ::close(m_fd);
            m_fd = other.m_fd;
            other.m_fd = -1;
        }
        return *this;
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;

    int get() const { return m_fd; }
    bool isValid() const { return m_fd >= 0; }

private:
    int m_fd;
};

// Writes all of `bytes` to `fd`, resuming after partial writes and interruptions. Returns 0 or
// the errno of the failure; how much was written before a failure is not told.
int writeAll(int fd, std::string_view bytes);

} // namespace ondrix
