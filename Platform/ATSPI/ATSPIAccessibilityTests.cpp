#include "Platform/ATSPI/ATSPIAccessibility.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace ondrix {
namespace {

TEST(ATSPIAccessibility, WithoutAnAccessibilityBusNothingCanBeControlled)
{
    // No way to the bus: no address of its own, no X display to read it from, a session bus
    // that does not exist (and so cannot start one).
    test::ScopedEnv busAddress("AT_SPI_BUS_ADDRESS", nullptr);
    test::ScopedEnv display("DISPLAY", nullptr);
    test::ScopedEnv session("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/ondrix-bus");
    ATSPIAccessibility accessibility;
    // Asked twice: a failed connection must leave the library ready for another attempt rather
    // than for a call that needs the bus, which ends the process.
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_FALSE(accessibility.isTrusted());
        EXPECT_EQ(accessibility.applicationElement(::getpid()), nullptr);
    }
}

} // namespace
} // namespace ondrix
