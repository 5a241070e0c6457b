#include "OndrixCore/Storage/AppPaths.h"
#include "OndrixCore/Storage/OndrixVersion.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

using namespace ondrix;
using ondrix::test::ScopedEnv;
using ondrix::test::TempDir;

TEST(AppPaths, ChoosesTheDataFolderFirstMatchWins)
{
    struct Case
    {
        const char *name;
        std::optional<std::filesystem::path> root;
        const char *dataDir;
        const char *xdgDataHome;
        const char *home;
        std::filesystem::path expected;
    };
    const Case cases[] = {
        {"given root", "/given", "/env", "/xdg", "/home/u", "/given"},
        {"data dir, nothing appended", std::nullopt, "/env/data", "/xdg", "/home/u", "/env/data"},
        {"empty data dir is ignored", std::nullopt, "", "/xdg", "/home/u", "/xdg/Ondrix"},
        {"xdg data home", std::nullopt, nullptr, "/xdg", "/home/u", "/xdg/Ondrix"},
        {"relative xdg data home is ignored", std::nullopt, nullptr, "rel", "/home/u",
         "/home/u/.local/share/Ondrix"},
        {"empty xdg data home", std::nullopt, nullptr, "", "/home/u",
         "/home/u/.local/share/Ondrix"},
        {"home", std::nullopt, nullptr, nullptr, "/home/u", "/home/u/.local/share/Ondrix"},
    };
    for (const auto &c : cases) {
        ScopedEnv dataDir("ONDRIX_DATA_DIR", c.dataDir);
        ScopedEnv xdg("XDG_DATA_HOME", c.xdgDataHome);
        ScopedEnv home("HOME", c.home);
        EXPECT_EQ(AppPaths(c.root).root, c.expected) << c.name;
    }
}

TEST(AppPaths, NamesEachFileDirectlyInTheRootAndCreatesNothing)
{
    TempDir temp;
    const auto root = temp / "data";
    ScopedEnv dataDir("ONDRIX_DATA_DIR", root.c_str());
    const AppPaths paths;
    EXPECT_EQ(paths.root, root);
    EXPECT_EQ(paths.settings(), root / "settings.json");
    EXPECT_EQ(paths.memory(), root / "memory.json");
    EXPECT_EQ(paths.automations(), root / "automations.json");
    EXPECT_EQ(paths.tasks(), root / "tasks.json");
    EXPECT_EQ(paths.conversations(), root / "conversations");
    EXPECT_FALSE(std::filesystem::exists(root));
}

TEST(OndrixVersion, IsTheReleaseVersion)
{
    EXPECT_EQ(OndrixVersion::string, "1.0.0");
}
