// The status menu as the application model makes it: while the stored keys have not been read
// (a keyring that waits on its password dialog), the menu neither warns that no model is
// connected nor shifts its items, so a person choosing with the keyboard lands where the ready
// menu has the item.

#include "OndrixApp/Models/AppModel.h"
#include "OndrixApp/Views/Menus/StatusMenuState.h"
#include "tests/support/AppModelHarness.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace ondrix;
using test::AppModelHarness;

namespace {

// The titles of the items that can be chosen, top to bottom.
std::vector<std::string> choosable(const StatusMenu::State &state)
{
    std::vector<std::string> titles;
    for (const StatusMenu::Item &item : StatusMenu::build(state)) {
        if (!item.separator && item.enabled())
            titles.push_back(item.title);
    }
    return titles;
}

} // namespace

TEST(StatusMenuState, WarnsOfAMissingModelOnlyOnceTheKeysWereRead)
{
    const std::string connect = "\u26A0\uFE0E Connect an AI model\u2026";
    struct Case
    {
        const char *what;
        bool keyStored;
    };
    for (const Case &c : {Case{"a key is stored", true}, Case{"no key is stored", false}}) {
        SCOPED_TRACE(c.what);
        AppModelHarness::Options options;
        options.gatedSecrets = true;
        if (!c.keyStored)
            options.keys.clear();
        AppModelHarness h(options);
        h.model->start();
        ASSERT_TRUE(h.waitFor([&] { return h.gate->waiting() > 0; }));

        // Not read yet: the ready menu's order, Background Tasks fifth.
        ASSERT_FALSE(h.model->keysRead());
        const std::vector<std::string> waiting = choosable(statusMenuState(*h.model));
        ASSERT_GE(waiting.size(), 5u);
        EXPECT_EQ(waiting.front(), "Ondrix Home");
        EXPECT_EQ(waiting[4], "Background Tasks");

        h.gate->open();
        ASSERT_TRUE(h.waitFor([&] { return h.model->keysRead(); }));
        const std::vector<std::string> read = choosable(statusMenuState(*h.model));
        EXPECT_EQ(read.front(), c.keyStored ? "Ondrix Home" : connect);
        EXPECT_EQ(std::count(read.begin(), read.end(), "Background Tasks"), 1);
    }
}
