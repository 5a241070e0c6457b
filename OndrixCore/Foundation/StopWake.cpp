#include "OndrixCore/Foundation/StopWake.h"

#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

namespace ondrix {

StopWake::StopWake(std::stop_token stop)
    : m_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), m_callback(std::move(stop), Wake{m_fd.get()})
{}

void StopWake::wake() const
{
    Wake{m_fd.get()}();
}

void StopWake::drain() const
{
    if (!m_fd.isValid())
        return;
    // One read takes the whole count; a descriptor that was not readable has nothing to take.
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t taken = ::read(m_fd.get(), &count, sizeof count);
}

void StopWake::Wake::operator()() const noexcept
{
    if (fd < 0)
        return;
    const uint64_t one = 1;
    // Fails only when the counter is full, and then it is readable already.
    [[maybe_unused]] const ssize_t written = ::write(fd, &one, sizeof one);
}

} // namespace ondrix
