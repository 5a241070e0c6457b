#include "OndrixCore/Foundation/UTF8.h"

#include <gtest/gtest.h>

using namespace ondrix;

TEST(UTF8, ReplacesEachMaximalInvalidSubsequenceWithOneReplacementCharacter)
{
    const std::string R = "\xEF\xBF\xBD";
    struct Case
    {
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        {"", ""},
        {"plain ascii", "plain ascii"},
        {"\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
         "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"a\xFF"
         "b",
         "a" + R + "b"},                                  // byte never valid
        {"\x80\x80", R + R},                              // stray continuations
        {"\xC3", R},                                      // truncated at the end
        {"\xC3(", R + "("},                               // lead without continuation
        {"\xE2\x82(", R + "("},                           // truncated 3-byte: one replacement
        {"\xF0\x9F\x98", R},                              // truncated 4-byte at the end
        {"\xC0\xAF", R + R},                              // overlong lead byte
        {"\xE0\x80\xAF", R + R + R},                      // overlong 3-byte form
        {"\xED\xA0\x80", R + R + R},                      // surrogate
        {"\xF4\x90\x80\x80", R + R + R + R},              // above U+10FFFF
        {std::string("a\0b", 3), std::string("a\0b", 3)}, // NUL is valid
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.input));
        EXPECT_EQ(decodeUTF8Lossy(c.input), c.expected);
    }
}

TEST(UTF8, CodePointsAndValidityFollowTheLossyDecoding)
{
    struct Case
    {
        std::string bytes;
        std::u32string scalars;
        bool valid;
    };
    const Case cases[] = {
        {"", U"", true},
        {"h\xC3\xA9\xF0\x9F\x98\x80", U"h\u00E9\U0001F600", true},
        {"a\xFF"
         "b",
         U"a\uFFFDb", false},
        {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD", false}, // a surrogate
        {"\xE2\x82", U"\uFFFD", false},                 // truncated
    };
    for (const auto &c : cases) {
        EXPECT_EQ(codePoints(c.bytes), c.scalars);
        EXPECT_EQ(isValidUTF8(c.bytes), c.valid);
        std::string encoded;
        for (char32_t scalar : c.scalars)
            appendUTF8(encoded, scalar);
        EXPECT_EQ(encoded, decodeUTF8Lossy(c.bytes));
    }
    std::string surrogate;
    appendUTF8(surrogate, 0xD800);
    EXPECT_EQ(surrogate, "\xEF\xBF\xBD");
}
