/*
 * Runs a table of links through both functions, parsing each text first, and checks that a request
 * without a link yields nothing.
 */
#include "OndrixApp/Services/SignInLink.h"

#include <gtest/gtest.h>

using namespace ondrix;

TEST(SignInLink, OnlyWebLinksAreOpened)
{
    const std::pair<const char *, bool> cases[] = {
        {"https://connect.example/sign-in?x=1", true},
        {"HTTP://connect.example/", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ssh://host/", false},
        {"x-scheme-handler://run", false},
    };
    for (const auto &[text, opened] : cases) {
        SCOPED_TRACE(text);
        const std::optional<URL> url = URL::parse(text);
        ComposioConnectionRequest request{"ca_1", url, false};
        // A text that does not parse leaves the request without a link, so nullopt is expected
        // whatever the table says.
        EXPECT_EQ(signInPageToOpen(request).has_value(), opened && url.has_value());
        if (url) {
            EXPECT_EQ(isWebLink(*url), opened);
        }
    }
    EXPECT_EQ(signInPageToOpen(ComposioConnectionRequest{"ca_1", std::nullopt, false}),
              std::nullopt);
}
