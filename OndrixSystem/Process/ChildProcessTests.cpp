// The environment a child is started with when some of its variables are set anew.

#include "OndrixSystem/Process/ChildProcess.h"
#include "tests/support/TempDir.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace ondrix;

TEST(ChildProcess, AnOverriddenVariableIsThereOnceWithItsNewValueAndTheRestAsTheyWere)
{
    const test::ScopedEnv overridden("ONDRIX_TEST_A", "old");
    const test::ScopedEnv kept("ONDRIX_TEST_AB", "kept");
    const test::ScopedEnv empty("ONDRIX_TEST_C", "");

    const std::vector<std::string> environment =
        environmentWith({"ONDRIX_TEST_A=new", "ONDRIX_TEST_C=set", "ONDRIX_TEST_D=added"});

    const auto count = [&](const std::string &entry) {
        return std::count(environment.begin(), environment.end(), entry);
    };
    const auto named = [&](const std::string &name) {
        return std::count_if(environment.begin(), environment.end(), [&](const std::string &entry) {
            return entry.starts_with(name + "=");
        });
    };
    // A program reads the first entry of a name: each name is there once.
    for (const char *name : {"ONDRIX_TEST_A", "ONDRIX_TEST_AB", "ONDRIX_TEST_C", "ONDRIX_TEST_D"})
        EXPECT_EQ(named(name), 1) << name;
    EXPECT_EQ(count("ONDRIX_TEST_A=new"), 1);
    EXPECT_EQ(count("ONDRIX_TEST_AB=kept"), 1);
    EXPECT_EQ(count("ONDRIX_TEST_C=set"), 1);
    EXPECT_EQ(count("ONDRIX_TEST_D=added"), 1);
    EXPECT_EQ(count(std::string("PATH=") + std::getenv("PATH")), 1);
}
