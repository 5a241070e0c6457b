/*
 * Runs Regex on accented text, literal replacements, a page of five million characters and a
 * broken pattern.
 */
#include "OndrixCore/Foundation/Regex.h"

#include <gtest/gtest.h>

using namespace ondrix;

TEST(Regex, FindsAllMatchesWithGroups)
{
    const Regex regex("(\\w+)=(\\d*)");
    const auto matches = regex.findAll("a=1, bé=, c=33");
    ASSERT_EQ(matches.size(), 3u);
    // The é counts as a word character, and \d* matching nothing still gives an empty group.
    EXPECT_EQ(matches[1], (std::vector<std::string>{"bé=", "bé", ""}));
    EXPECT_EQ(matches[2][2], "33");
}

TEST(Regex, ReplacementIsLiteral)
{
    const Regex regex("x", Regex::caseInsensitive);
    EXPECT_EQ(regex.replaceAll("aXbx", "$1\\"), "a$1\\b$1\\");
}

TEST(Regex, LargeInputDoesNotOverflow)
{
    const Regex regex("<script\\b[^>]*>[\\s\\S]*?</script>", Regex::caseInsensitive);
    std::string page = "<script>" + std::string(5'000'000, 'a') + "</script>tail";
    // The lazy [\s\S]*? advances one character at a time, so this match needs millions of steps.
    EXPECT_EQ(regex.replaceAll(page, " "), " tail");
}

TEST(Regex, BadPatternIsReported)
{
    EXPECT_FALSE(Regex::compile("(unclosed"));
    EXPECT_THROW(Regex("(unclosed"), Error);
}
