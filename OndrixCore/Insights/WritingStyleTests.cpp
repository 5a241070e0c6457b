/*
 * Checks how a writing style is learned from sent mail, how it is worded as a prompt and how it
 * survives JSON. The tests wrap plain body texts into mails with sentBodies, build a style from
 * them and look at one field at a time. Limits are tested from both sides, with texts of an exact
 * number of words, letters or characters.
 */
#include "OndrixCore/Insights/WritingStyle.h"

#include <gtest/gtest.h>

namespace ondrix {
namespace {

// Any fixed time will do, because the style is learned from the body text alone.
const Date kNow = Date::fromISO8601("2025-03-03T12:00:00Z").value();

std::vector<MailItem> sentBodies(const std::vector<std::string> &bodies)
{
    std::vector<MailItem> mails;
    for (const auto &body : bodies)
        mails.emplace_back("s", "Me", "me@x.com", std::vector<std::string>{"ana@x.com"}, "Re", kNow,
                           true, false, false, body, true, "Sent");
    return mails;
}

std::string words(int count, const std::string &word = "word")
{
    std::string text;
    // The space comes before each word but the first, so the text has no outer spaces and exactly
    // `count` copies.
    for (int i = 0; i < count; ++i)
        text += (i ? " " : "") + word;
    return text;
}

TEST(WritingStyle, StripQuotedKeepsOnlyTheUsersOwnText)
{
    struct Case
    {
        std::string text;
        std::string kept;
    };
    // A marker cuts everything after it, even the user's own "More of mine". "On the way" stays
    // because the line does not end in "wrote:". In the last row that ending is found only because
    // the carriage return is dropped first.
    const Case cases[] = {
        {"Sounds good.\n> Can we meet?\n> Ana", "Sounds good."},
        {"> Can we meet?\nSure", ""},
        {"\t > indented quote\nSure", ""},
        {"Sounds good.\n\nOn Mon, 3 Mar 2025, Ana wrote:\nMore of mine", "Sounds good."},
        {"On the way\nsee you", "On the way\nsee you"},
        {"Thanks\n-----Original Message-----\nFrom: Ana", "Thanks"},
        {"Call me later.\nFrom: my phone\nbye", "Call me later."},
        {"", ""},
        {"  \n Hello there \n\n", "Hello there"},
        {"Sure.\r\nSee you\r\nOn Tue, Bo wrote:\r\n> q", "Sure.\nSee you"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(WritingStyle::stripQuoted(c.text), c.kept) << c.text;
}

TEST(WritingStyle, NoUsableMailGivesTheEmptyStyle)
{
    // The three mails end up empty for different reasons: no text, nothing but history, and
    // nothing but white space.
    for (const auto &sent : {sentBodies({}), sentBodies({"", "> only history", "  \n"})}) {
        const WritingStyle style(sent);
        EXPECT_EQ(style, WritingStyle());
        EXPECT_EQ(style.averageWords, 60);
        EXPECT_EQ(style.promptDescription(), "Write like the user: about 60 words, no emoji.");
    }
}

TEST(WritingStyle, TakesTheMostCommonGreetingWithoutPunctuation)
{
    // "Hi" occurs three times, once behind leading spaces, and "Hello" twice. "Thanks" is not a
    // greeting word and is not counted.
    const WritingStyle style(sentBodies({
        "Hi Ana,\nSee you.",
        "Hello,\nSee you.",
        "Hi Bo,\nSee you.",
        "Hello!\nSee you.",
        "  Hi, Cy\nSee you.",
        "Thanks, Ana\nSee you.",
        "Thanks!\nSee you.",
    }));
    EXPECT_EQ(style.greeting, "Hi");

    EXPECT_EQ(WritingStyle(sentBodies({"Thanks, Ana\nok", "Great news\nok"})).greeting, "");
    // The letter case is the user's own: "hey" and "Hey" are different greetings.
    EXPECT_EQ(WritingStyle(sentBodies({"hey!\nok", "hey\nok", "Hey\nok"})).greeting, "hey");
}

TEST(WritingStyle, SignOffsAreShortLastLinesCountedInCharacters)
{
    // Graphemes, not bytes or code points: a skin-toned emoji and an e with a combining accent
    // are one character each.
    const std::string thumbs = "\U0001F44D\U0001F3FD";
    const std::string accent = "e\u0301";
    struct Case
    {
        std::string lastLine;
        std::string signOff;
    };
    // The limit is 30 characters: 29 letters plus one such character pass, 30 plus one do not. The
    // accepted rows hold 31 code points, so counting those would refuse them.
    const Case cases[] = {
        {std::string(29, 'a') + thumbs, std::string(29, 'a') + thumbs},
        {std::string(30, 'a') + thumbs, ""},
        {std::string(29, 'a') + accent, std::string(29, 'a') + accent},
        {std::string(30, 'a') + accent, ""},
        {"  Cheers,\t", "Cheers,"},
    };
    for (const auto &c : cases) {
        const WritingStyle style(sentBodies({"Hi,\nText\n" + c.lastLine}));
        EXPECT_EQ(style.signOff, c.signOff) << c.lastLine;
    }
    // Just the last line of each mail is counted: "Ana" twice against "Best," once. The "Best," in
    // the first mail is not its last line.
    EXPECT_EQ(WritingStyle(sentBodies({"Thanks\n\nBest,\nAna", "Ok\nAna", "Yes\nBest,"})).signOff,
              "Ana");
}

TEST(WritingStyle, AverageWordsRoundsDownAndThePromptSaysAtLeastTwenty)
{
    // The third text repeats a two-word piece 13 times, which gives 26 words. The sum of 50 over
    // three mails is 16 after rounding down.
    const WritingStyle style(sentBodies({words(10), words(14), "  " + words(13, "a\n\tb")}));
    EXPECT_EQ(style.averageWords, (10 + 14 + 26) / 3);
    // The capital in each word keeps "mostly lowercase" out of the prompt, and the single line of
    // 59 characters is too long for a sign-off.
    const WritingStyle twelve(sentBodies({words(12, "Word")}));
    EXPECT_EQ(twelve.averageWords, 12);
    EXPECT_EQ(twelve.promptDescription(), "Write like the user: about 20 words, no emoji.");
}

TEST(WritingStyle, MostlyLowercaseIsUnderTwoPercentCapitals)
{
    struct Case
    {
        std::string body;
        bool mostlyLowercase;
    };
    // One capital among 50 letters is exactly 2 % and fails; among 51 it is just under and passes.
    // The accented rows also have 50 letters, so they pass or fail by that one character.
    const Case cases[] = {
        {"A" + std::string(49, 'b'), false},
        {"A" + std::string(50, 'b'), true},
        // Digits, punctuation and symbols are not letters.
        {"A" + std::string(50, 'b') + " 1234567890 !!! ??? ...", true},
        {"12345 67890", false},
        // A capital with a combining accent is one capital letter.
        {"E\u0301" + std::string(49, 'b'), false},
        {"e\u0301" + std::string(49, 'b'), true},
        {"\u00C9" + std::string(49, 'b'), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(WritingStyle(sentBodies({c.body})).mostlyLowercase, c.mostlyLowercase) << c.body;
    // Letters are counted over all bodies together.
    EXPECT_TRUE(WritingStyle(sentBodies({"A" + std::string(25, 'b'), std::string(25, 'c')}))
                    .mostlyLowercase);
}

TEST(WritingStyle, OnlyEmojiPresentationCharactersCountAsEmoji)
{
    struct Case
    {
        std::string body;
        bool usesEmoji;
    };
    const Case cases[] = {
        {"Great \U0001F600", true},   {"Thanks \U0001F44D\U0001F3FD", true},
        {"\u00A9\uFE0F 2025", false}, {"\u2764 it", false},
        {"plain text :)", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(WritingStyle(sentBodies({c.body})).usesEmoji, c.usesEmoji) << c.body;
}

TEST(WritingStyle, ExamplesAreTheFirstThreeBodiesOfFifteenToOneHundredTwentyWords)
{
    // 14 and 121 words lie just outside the range, 15 and 120 on its edges. The quoted line would
    // push the fourth body over the limit if it were not cut first. The last body fits, but three
    // are already taken.
    const WritingStyle style(sentBodies({
        words(14, "short"),
        words(15, "first"),
        words(121, "long"),
        words(120, "second") + "\n> quoted " + words(20),
        words(40, "third"),
        words(50, "fourth"),
    }));
    EXPECT_EQ(style.examples, (std::vector<std::string>{words(15, "first"), words(120, "second"),
                                                        words(40, "third")}));
}

TEST(WritingStyle, ThePromptParagraphHoldsEveryPieceInOrder)
{
    // The fields are set by hand, so the prompt is tested apart from the learning; an example as
    // short as "ok" would not be learned.
    WritingStyle style;
    style.greeting = "hey";
    style.signOff = "— Ana";
    style.averageWords = 42;
    style.mostlyLowercase = true;
    style.usesEmoji = true;
    style.examples = {"hey bo,\nsounds good", "ok"};
    EXPECT_EQ(style.promptDescription(),
              "Write like the user: about 42 words, open with \"hey\", sign off with \"— Ana\", "
              "mostly lowercase, an emoji is fine.\n"
              "Examples of the user's own emails:\n"
              "---\nhey bo,\nsounds good\n"
              "---\nok\n"
              "---");
}

TEST(WritingStyle, ReadsBackFromJSON)
{
    // This mail has 24 words, a greeting, a short last line and an emoji, so every field but
    // mostlyLowercase differs from its default and a value lost on the way would show.
    WritingStyle style(sentBodies({"Hi Ana,\n" + words(20) + " \U0001F600\nBest,"}));
    const JSONValue json = toJSON(style);
    EXPECT_EQ(fromJSON<WritingStyle>(json), style);
    EXPECT_EQ(std::hash<WritingStyle>{}(fromJSON<WritingStyle>(json)),
              std::hash<WritingStyle>{}(style));
    for (const char *key :
         {"greeting", "signOff", "averageWords", "mostlyLowercase", "usesEmoji", "examples"}) {
        JSONValue missing = json;
        missing.objectPointer()->erase(key);
        EXPECT_THROW(fromJSON<WritingStyle>(missing), DecodingError) << key;
    }
}

} // namespace
} // namespace ondrix
