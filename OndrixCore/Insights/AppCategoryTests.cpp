/*
 * Pins the outcomes of classify with a table of real and made-up applications, then the stored
 * text of the kinds by a round trip through JSON. Neither test keeps state, so they run in any
 * order.
 */
#include "OndrixCore/Insights/AppCategory.h"

#include <gtest/gtest.h>

namespace ondrix {
namespace {

using AppCategory::Kind;

TEST(AppCategory, ClassifiesByTheFirstRowWithAWordInNameOrIdentifier)
{
    struct Case
    {
        const char *app;
        const char *bundleID;
        Kind kind;
    };
    // Rows that hold words of two kinds fix the table order: "Music Code" is entertainment
    // although "Code" alone would point to work. Moving a row of the category table shows up here.
    const Case cases[] = {
        {"Mail", "com.apple.mail", Kind::communication},
        {"Spotify", "com.spotify.client", Kind::entertainment},
        {"Xcode", "com.apple.dt.Xcode", Kind::deepWork},
        {"Safari", "com.apple.Safari", Kind::browsing},
        {"Finder", "com.apple.finder", Kind::other},
        {"Terminal", "org.gnome.Terminal", Kind::deepWork},
        // Communication comes before browsing, entertainment before deep work.
        {"Mail", "com.google.Chrome", Kind::communication},
        {"Music Code", "", Kind::entertainment},
        // Plain substrings, no word boundaries.
        {"1Password", "com.1password.1password", Kind::deepWork},
        {"Apple TV", "", Kind::entertainment},
        {"Search", "org.example.search", Kind::browsing},
        {"Dialog", "", Kind::browsing},
        {"Final Cut Pro", "", Kind::deepWork},
        // Letter case does not matter.
        {"XCODE", "", Kind::deepWork},
        {"", "COM.TINYSPECK.SLACKMACGAP", Kind::communication},
        {"", "", Kind::other},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AppCategory::classify(c.app, c.bundleID), c.kind) << c.app << " " << c.bundleID;
}

TEST(AppCategory, KindsAreStoredAsTheirCaseNames)
{
    for (const auto kind : AppCategory::allKinds) {
        const JSONValue json = toJSON(kind);
        EXPECT_EQ(json, JSONValue(AppCategory::toString(kind)));
        EXPECT_EQ(fromJSON<Kind>(json), kind);
    }
    // The loop compares the encoding with toString, so renaming a case in both would still pass.
    // This literal pins the text that stored data holds.
    EXPECT_EQ(toJSON(Kind::deepWork), JSONValue("deepWork"));
    // Unlike classify, decoding minds letter case.
    EXPECT_THROW(fromJSON<Kind>(JSONValue("DeepWork")), DecodingError);
    EXPECT_THROW(fromJSON<Kind>(JSONValue("work")), DecodingError);
}

} // namespace
} // namespace ondrix
