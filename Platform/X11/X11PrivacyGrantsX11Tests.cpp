// The grants that depend on the X display, on X servers of the test's own.

#include "Platform/X11/X11Desktop.h"
#include "Platform/X11/X11PrivacyGrants.h"
#include "tests/support/PrivateXServer.h"

#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace ondrix {

TEST(X11PrivacyGrants, ScreenAndInputFollowTheDisplayAndItsXTest)
{
    struct Case
    {
        const char *name;
        std::optional<std::vector<std::string>> server; // none: no display at all
        bool screenRecording, accessibility;
    };
    const Case cases[] = {
        {"an ordinary display", std::vector<std::string>{}, true, true},
        {"a display without XTEST", std::vector<std::string>{"-extension", "XTEST"}, true, false},
        {"no display", std::nullopt, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<test::PrivateXServer> server;
        std::string display = ":65000";
        if (c.server) {
            server.emplace(*c.server);
            ASSERT_FALSE(server->name().empty());
            display = server->name();
        }
        X11PrivacyGrants grants(std::make_shared<X11Desktop>(display));
        EXPECT_EQ(grants.screenRecording(), c.screenRecording);
        EXPECT_EQ(grants.accessibility(), c.accessibility);
    }
    EXPECT_FALSE(X11PrivacyGrants(nullptr).screenRecording());
}

} // namespace ondrix
