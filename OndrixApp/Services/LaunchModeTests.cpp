#include "OndrixApp/Services/LaunchMode.h"

#include <QByteArray>
#include <QtGlobal>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace ondrix;

TEST(LaunchMode, TheFirstModeThatAppliesWinsAndAnyOfItsVariablesAllowsASecondInstance)
{
    using Kind = LaunchMode::Kind;
    const struct
    {
        const char *what;
        LaunchMode::Environment environment;
        LaunchMode expected;
    } cases[] = {
        {"nothing", {{"HOME", "/home/me"}}, {Kind::normal, false, "", ""}},
        {"empty snapshot folder", {{"ONDRIX_SNAPSHOT_DIR", ""}}, {Kind::normal, true, "", ""}},
        {"empty self-test output",
         {{"ONDRIX_SELFTEST_OUT", ""}, {"ONDRIX_LIVE_CHECK_OUT", "/tmp/live.json"}},
         {Kind::liveCheck, true, "/tmp/live.json", ""}},
        {"self-test and live check",
         {{"ONDRIX_SELFTEST_OUT", "/tmp/self.json"}, {"ONDRIX_LIVE_CHECK_OUT", "/tmp/live.json"}},
         {Kind::selfTest, true, "/tmp/self.json", ""}},
        {"dictation test to standard output",
         {{"ONDRIX_DICTATION_TEST", "/tmp/a.wav"}, {"ONDRIX_SNAPSHOT_DIR", "/tmp/shots"}},
         {Kind::dictationTest, true, "/tmp/a.wav", "/dev/stdout"}},
        {"dictation test to a file",
         {{"ONDRIX_DICTATION_TEST", ""}, {"ONDRIX_DICTATION_OUT", "/tmp/out.txt"}},
         {Kind::dictationTest, true, "", "/tmp/out.txt"}},
        {"dictation output alone",
         {{"ONDRIX_DICTATION_OUT", "/tmp/out.txt"}},
         {Kind::normal, false, "", ""}},
        {"live check and snapshots",
         {{"ONDRIX_LIVE_CHECK_OUT", "/tmp/live.json"}, {"ONDRIX_SNAPSHOT_DIR", "/tmp/shots"}},
         {Kind::liveCheck, true, "/tmp/live.json", ""}},
        {"snapshots",
         {{"ONDRIX_SNAPSHOT_DIR", "/tmp/shots"}},
         {Kind::snapshots, true, "/tmp/shots", ""}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(LaunchMode::select(c.environment), c.expected) << c.what;
}

TEST(LaunchMode, ReadsTheProcessEnvironmentWithEmptyValues)
{
    qputenv("ONDRIX_LAUNCH_MODE_PROBE", QByteArray(""));
    const LaunchMode::Environment environment = LaunchMode::processEnvironment();
    qunsetenv("ONDRIX_LAUNCH_MODE_PROBE");
    const auto found = environment.find("ONDRIX_LAUNCH_MODE_PROBE");
    ASSERT_NE(found, environment.end());
    EXPECT_EQ(found->second, "");
}
