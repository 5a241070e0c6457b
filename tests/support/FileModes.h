#pragma once
// A file's access bits, and the process umask changed for one scope, for tests of the modes the
// program gives what it writes. The umask is the process's: tests that change it run one at a time.

#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

namespace ondrix::test {

// The access bits of the item at `path` itself (a link's own, not its target's); a failed look-up
// fails the test.
inline mode_t modeOf(const std::filesystem::path &path)
{
    struct stat info = {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// `mode` written as modes are, in octal with a leading 0 ("0644", "0077"): for traces.
inline std::string octalMode(mode_t mode)
{
    char text[16];
    std::snprintf(text, sizeof text, "0%03o", static_cast<unsigned>(mode));
    return text;
}

// Sets the process umask for the life of the object; the earlier one comes back after.
class ScopedUmask final
{
public:
    explicit ScopedUmask(mode_t mask) : m_old(::umask(mask)) {}
    ~ScopedUmask() { ::umask(m_old); }
    ScopedUmask(const ScopedUmask &) = delete;
    ScopedUmask &operator=(const ScopedUmask &) = delete;

private:
    mode_t m_old;
};

} // namespace ondrix::test
