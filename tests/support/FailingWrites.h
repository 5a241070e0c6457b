#pragma once
// Test-only: a data folder whose writes can be made to fail on request, in the ways a person's
// disk fails: the folder turned read-only, the disk full (a file-size limit on this process,
// which needs no privileges), and a small file system filled to the last byte (a tmpfs, which
// needs the right to mount). A table of cases takes the kinds from kFailingWriteKinds; a kind
// that cannot be made here says why, and its test skips with that reason.
//
// The mounts are made in a mount namespace of the test thread's own, private to it, so nothing
// outside the test process ever sees them and they go with it; threads the test thread starts
// afterwards share them. Confined to the test thread that made it.

#include "tests/support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <string>

namespace ondrix::test {

class FailingWrites final
{
public:
    enum class Kind {
        // The folder's permissions forbid writing (for root, who passes them, a read-only
        // mount).
        readOnlyFolder,
        // The process may write no more than a few bytes into a file (RLIMIT_FSIZE), as when
        // the disk is full: the write of a new file fails part of the way.
        fileSizeLimit,
        // A small file system with no byte left.
        fullFileSystem,
    };

    static const char *name(Kind kind);

    // Makes `folder` (which must not exist yet), on a small file system of its own where the
    // kind needs one. Writes succeed until arm().
    FailingWrites(Kind kind, std::filesystem::path folder);
    ~FailingWrites();
    FailingWrites(const FailingWrites &) = delete;
    FailingWrites &operator=(const FailingWrites &) = delete;

    // Why this kind cannot be made here; nullopt when it can.
    const std::optional<std::string> &unavailable() const { return m_unavailable; }
    const std::filesystem::path &folder() const { return m_folder; }

    // From now on every write of a new file in the folder fails.
    void arm();
    // Writes succeed again.
    void lift();

private:
    Kind m_kind;
    std::filesystem::path m_folder;
    std::optional<std::string> m_unavailable;
    bool m_mounted = false;
    bool m_armed = false;
};

// How a test's name says the kind.
inline void PrintTo(FailingWrites::Kind kind, std::ostream *out)
{
    *out << FailingWrites::name(kind);
}

inline constexpr FailingWrites::Kind kFailingWriteKinds[] = {
    FailingWrites::Kind::readOnlyFolder,
    FailingWrites::Kind::fileSizeLimit,
    FailingWrites::Kind::fullFileSystem,
};

// A test run once for each kind, its suite instantiated as
//   INSTANTIATE_TEST_SUITE_P(Ways, Suite, ::testing::ValuesIn(test::kFailingWriteKinds),
//                            test::failingWritesName);
// over disk(), a data folder made before the test in a temporary folder of its own; a kind that
// cannot be made here skips the test with its reason. `Base` is the fixture it builds on.
template <class Base = ::testing::Test>
class EachFailingWrite : public Base, public ::testing::WithParamInterface<FailingWrites::Kind>
{
protected:
    void SetUp() override
    {
        Base::SetUp();
        m_disk.emplace(this->GetParam(), m_dir / "data");
        if (m_disk->unavailable())
            GTEST_SKIP() << *m_disk->unavailable();
    }

    FailingWrites &disk() { return *m_disk; }

private:
    TempDir m_dir;
    std::optional<FailingWrites> m_disk; // after m_dir: goes before the folder does
};

// The name of the test of each kind.
inline std::string failingWritesName(const ::testing::TestParamInfo<FailingWrites::Kind> &info)
{
    return FailingWrites::name(info.param);
}

} // namespace ondrix::test
