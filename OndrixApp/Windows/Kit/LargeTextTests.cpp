// What the windows show of a stored text that can be of any size: the beginning that stands for
// a text too long to show whole, and which texts an editor can hold whole.

#include "OndrixApp/Windows/Kit/LargeText.h"

#include <gtest/gtest.h>
#include <string>

using namespace ondrix;

TEST(LargeText, TheBeginningEndsAfterALineAWordOrAWholeCharacter)
{
    const std::string line = std::string(30, 'a') + "\n";
    const struct
    {
        const char *name;
        std::string text;
        size_t most;
        std::string head;
    } cases[] = {
        {"short enough: all of it", "one two", 7, "one two"},
        {"empty", "", 4, ""},
        {"after the last whole line", line + line + "tail of the third line", 70, line + line},
        {"after the last word when no line ends late enough",
         std::string(10, 'x') + "\n" + std::string(40, 'y') + " zzzzzzzzzz", 55,
         std::string(10, 'x') + "\n" + std::string(40, 'y') + " "},
        {"a line break early in the window is passed over for a later space",
         "ab\n" + std::string(20, 'c') + " " + std::string(20, 'd'), 30,
         "ab\n" + std::string(20, 'c') + " "},
        {"no place to break: at a character's end", std::string(100, 'q'), 40,
         std::string(40, 'q')},
        // "é" takes two bytes: a cut between them backs off to before the character.
        {"never half a character", std::string(9, 'q') + "\u00e9\u00e9", 10, std::string(9, 'q')},
        {"a character that ends at the cut is kept", std::string(8, 'q') + "\u00e9\u00e9", 10,
         std::string(8, 'q') + "\u00e9"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string_view head = largetext::head(c.text, c.most);
        EXPECT_EQ(std::string(head), c.head);
        // Always the text's own beginning, never more than asked.
        EXPECT_EQ(head.data(), c.text.data());
        EXPECT_LE(head.size(), c.most);
    }
}

TEST(LargeText, AnEditorHoldsTextsOfBoundedSizeWithoutOverlongLines)
{
    const std::string longestLine(largetext::kLongestEditableLine, 'w');
    const std::string manyLines = [] {
        std::string text;
        while (text.size() + 81 <= largetext::kMostEditableBytes)
            text += std::string(80, 'l') + "\n";
        return text;
    }();
    const struct
    {
        const char *name;
        std::string text;
        bool editable;
    } cases[] = {
        {"empty", "", true},
        {"a usual template", "Summarise {{topic}}\nin three lines.", true},
        {"a line as long as an editor takes", longestLine + "\nnext", true},
        {"a line longer than that, at the end", "first\n" + longestLine + "w", false},
        {"ten megabytes of words on one line", std::string(10 * 1000 * 1000, 'w'), false},
        {"as many short lines as an editor takes", manyLines, true},
        {"a byte more than that", manyLines + std::string(81, 'l'), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(largetext::isEditable(c.text), c.editable);
    }
}
