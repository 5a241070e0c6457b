/*
 * Checks the date, UUID, Base64 and text helpers against fixed inputs with known results, mostly
 * as tables walked by a loop. The tests share no state and can run in any order. Several loops
 * stream the input into the assertion, so a failure tells which row broke.
 */
#include "OndrixCore/Foundation/Base64.h"
#include "OndrixCore/Foundation/Date.h"
#include "OndrixCore/Foundation/Text.h"
#include "OndrixCore/Foundation/UUID.h"

#include <gtest/gtest.h>
#include <set>

using namespace ondrix;

TEST(Date, WritesWholeSecondsTruncated)
{
    struct Case
    {
        double seconds;
        const char *text;
    };
    // The value -0.5 must land in the second before the epoch; cutting toward zero would give
    // 1970-01-01T00:00:00Z instead. The last row is the leap day of a century year divisible by
    // 400.
    const Case cases[] = {
        {0, "1970-01-01T00:00:00Z"},
        {1740821400.999, "2025-03-01T09:30:00Z"},
        {-0.5, "1969-12-31T23:59:59Z"},
        {951782400, "2000-02-29T00:00:00Z"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Date{c.seconds}.iso8601(), c.text) << c.seconds;
}

TEST(Date, ReadsInternetDateTimes)
{
    EXPECT_EQ(Date::fromISO8601("2025-03-01T09:30:00Z")->secondsSince1970, 1740821400);
    // 11:30 at +02:00 is 09:30 UTC, so the offset is subtracted and both spellings give the same
    // instant.
    EXPECT_EQ(Date::fromISO8601("2025-03-01T11:30:00+02:00")->secondsSince1970, 1740821400);
    // Most rows break the accepted form in one place: no time, no zone, month 13, a space for the
    // T, a fraction of a second.
    for (const char *bad : {"", "2025-03-01", "2025-03-01T09:30:00", "2025-13-01T09:30:00Z",
                            "2025-03-01 09:30:00Z", "2025-03-01T09:30:00.5Z"})
        EXPECT_FALSE(Date::fromISO8601(bad)) << bad;
}

TEST(Date, ReferenceDateIs2001)
{
    EXPECT_EQ(Date::fromReferenceDate(0).iso8601(), "2001-01-01T00:00:00Z");
}

TEST(UUID, RandomIsVersion4UpperCaseAndParsesBackInEitherCase)
{
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        const auto id = UUID::random();
        const auto text = id.string();
        ASSERT_EQ(text.size(), 36u);
        // Index 14 opens the third group (8 digits, hyphen, 4 digits, hyphen) and holds the
        // version digit.
        EXPECT_EQ(text[14], '4');
        EXPECT_NE(text.find_first_of("89AB", 19), std::string::npos);
        // Digits and hyphens have no case, so equality with the upper-cased text proves that no
        // lower-case letter was written.
        EXPECT_EQ(text, uppercased(text));
        EXPECT_EQ(UUID::parse(text), id);
        EXPECT_EQ(UUID::parse(lowercased(text)), id);
        seen.insert(text);
    }
    EXPECT_EQ(seen.size(), 100u);
    EXPECT_FALSE(UUID::parse("not-a-uuid"));
    // Length and hyphens are right here; only the final G is not a hexadecimal digit.
    EXPECT_FALSE(UUID::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5G"));
}

TEST(Base64, RoundTripsAndRejectsGarbage)
{
    // Lengths 1, 2 and 3 cover two, one and no padding characters. The binary row passes its
    // length explicitly because the literal holds a zero byte, at which a plain C string would
    // end.
    const std::pair<std::string, std::string> cases[] = {{"", ""},
                                                         {"f", "Zg=="},
                                                         {"fo", "Zm8="},
                                                         {"foo", "Zm9v"},
                                                         {std::string("\xff\x00\x10", 3), "/wAQ"}};
    for (const auto &[plain, encoded] : cases) {
        EXPECT_EQ(base64Encode(plain), encoded);
        EXPECT_EQ(base64Decode(encoded), plain);
    }
    EXPECT_FALSE(base64Decode("Zm9v!"));
}

TEST(Text, TrimmingKindsStayApart)
{
    struct Case
    {
        const char *input;
        const char *all;
        const char *noNewlines;
        const char *spacesTabs;
    };
    // A line break shields the spaces behind it from the two narrower functions: "\n a \n" stays
    // whole, while " \n " shrinks to "\n". U+00A0 and U+3000 count as white space but not as plain
    // spaces, and U+2028 counts as a line break.
    const Case cases[] = {
        {" \t a b \t ", "a b", "a b", "a b"},
        {"\n a \n", "a", "\n a \n", "\n a \n"},
        {"\u00A0x\u3000", "x", "x", "\u00A0x\u3000"},
        {"\u2028x\r\n", "x", "\u2028x\r\n", "\u2028x\r\n"},
        {"", "", "", ""},
        {" \n ", "", "\n", "\n"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(trimmingWhitespaceAndNewlines(c.input), c.all) << c.input;
        EXPECT_EQ(trimmingWhitespace(c.input), c.noNewlines) << c.input;
        EXPECT_EQ(trimmingSpacesAndTabs(c.input), c.spacesTabs) << c.input;
    }
}

TEST(Text, CountsAndCutsUserPerceivedCharacters)
{
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467"; // one character
    // The accented e is two code points and the family five, yet each counts as one character: 1 +
    // 1 + 2 letters = 4.
    const std::string text = "e\u0301" + family + "ab";
    EXPECT_EQ(graphemeCount(text), 4u);
    EXPECT_EQ(graphemePrefix(text, 2), "e\u0301" + family);
    EXPECT_EQ(graphemePrefix(text, 0), "");
    EXPECT_EQ(graphemePrefix(text, 10), text);
    EXPECT_EQ(graphemeSuffix(text, 1), "b");
    EXPECT_EQ(graphemeCount(""), 0u);
}

TEST(Text, CaseMappingIsUnicodeAware)
{
    EXPECT_EQ(lowercased("ÄÖÜ Straße"), "äöü straße");
    // Upper-casing can lengthen text, as one ß becomes SS, so a comparison that ignores case
    // cannot go position by position.
    EXPECT_EQ(uppercased("straße"), "STRASSE");
    EXPECT_TRUE(equalsIgnoringCase("Straße", "STRASSE"));
    EXPECT_TRUE(containsIgnoringCase("Hello WORLD", "o wor"));
    EXPECT_FALSE(containsIgnoringCase("Hello", "xyz"));
}

TEST(Text, TrimsEveryASCIICharacterByItsKind)
{
    // Of ASCII, only these are white space or line breaks.
    const std::string all = "\t\n\v\f\r ";
    const std::string noNewlines = "\t ";
    for (int c = 1; c < 0x80; ++c) {
        const std::string text(1, char(c));
        // Gives the result for the one-character text of this round: empty if that character is in
        // the trimmed set, else unchanged.
        const auto expected = [&](const std::string &trimmed) {
            return trimmed.find(char(c)) == std::string::npos ? text : "";
        };
        EXPECT_EQ(trimmingWhitespaceAndNewlines(text), expected(all)) << c;
        EXPECT_EQ(trimmingWhitespace(text), expected(noNewlines)) << c;
        EXPECT_EQ(trimmingWhitespaceAndNewlines("a" + text + "b"), "a" + text + "b") << c;
        // The trailing no-break space is trimmed as well, so the result must match that of the
        // ASCII character alone.
        EXPECT_EQ(trimmingWhitespace(text + "\u00A0"), expected(noNewlines)) << c;
    }
}

TEST(Text, CaseMapsASCIILetterByLetter)
{
    // The characters @ [ ` { are the direct neighbours of A-Z and a-z in ASCII, so a letter range
    // that is one too wide would alter them.
    EXPECT_EQ(lowercased("GPT-5 Turbo_X9 @[]`{}"), "gpt-5 turbo_x9 @[]`{}");
    EXPECT_EQ(uppercased("gpt-5 turbo_x9 @[]`{}"), "GPT-5 TURBO_X9 @[]`{}");
    EXPECT_EQ(lowercased("ISTANBUL"), "istanbul"); // the root locale: no dotless i
    EXPECT_EQ(lowercased(""), "");
}
