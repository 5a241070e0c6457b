/*
 * Checks how locale names are matched to model folders, what happens when no complete model
 * exists, and which environment variable decides the system locale.
 */
#include "OndrixCore/Foundation/Error.h"
#include "Platform/Speech/PocketSphinxModels.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

using namespace ondrix;

TEST(PocketSphinxModels, FindsTheInstalledModelForEveryWayOfNamingItsLanguage)
{
    // Uses the default folder, so this test needs the en-US model installed on the machine, and no
    // other complete one.
    PocketSphinxModels models;
    ASSERT_EQ(models.installedLocales(), std::vector<std::string>{"en-US"});
    const struct
    {
        const char *requested;
        std::optional<std::string> found;
    } cases[] = {
        {"en-US", "en-US"},       {"en_US", "en-US"},      {"en-us", "en-US"},
        {"EN_us.UTF-8", "en-US"}, {"en_US@euro", "en-US"}, {"en", "en-US"},
        {"en_GB", std::nullopt},  {"de_DE", std::nullopt}, {"", std::nullopt},
        {"us", std::nullopt},
    };
    // The requested name is added to the failure message, since all cases share one expectation.
    for (const auto &c : cases)
        EXPECT_EQ(models.supportedLocale(c.requested), c.found) << c.requested;
}

TEST(PocketSphinxModels, HasNothingToOfferWithoutModels)
{
    test::TempDir folder;
    // A folder that looks like a model but lacks its files does not count.
    std::filesystem::create_directories(folder / "de-de" / "de-de");
    PocketSphinxModels models(folder.path().string());
    EXPECT_TRUE(models.installedLocales().empty());
    EXPECT_EQ(models.supportedLocale("de_DE"), std::nullopt);
    EXPECT_THROW(models.load("de-DE"), Error);
}

TEST(PocketSphinxModels, SystemLocaleComesFromTheEnvironmentWithoutEncoding)
{
    test::ScopedEnv all("LC_ALL", nullptr);
    // LC_MESSAGES and LANG differ on purpose: "de_DE" can only come from the first, which shows
    // their order.
    test::ScopedEnv messages("LC_MESSAGES", "de_DE.UTF-8");
    test::ScopedEnv lang("LANG", "fr_FR.UTF-8");
    EXPECT_EQ(PocketSphinxModels().systemLocale(), "de_DE");
}
