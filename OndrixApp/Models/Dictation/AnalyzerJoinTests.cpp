#include "OndrixApp/Models/Dictation/AnalyzerJoin.h"

#include <gtest/gtest.h>

using namespace ondrix;

TEST(AnalyzerJoin, PutsOneSpaceBetweenPiecesAndTrimsOnlyTheRightOne)
{
    const struct
    {
        const char *a;
        const char *b;
        const char *joined;
    } cases[] = {
        {"hello", " world ", "hello world"},
        {"hello ", "world", "hello world"},
        {"", "  hi", "hi"},
        {"hi", "   ", "hi"},
        {"a\n", "b", "a\n b"},
        // Tabs go like spaces; line breaks at the right piece's ends stay.
        {"one", "\ttwo\t", "one two"},
        {"one", "\ntwo\n", "one \ntwo\n"},
        // The left piece is kept exactly as it is, trailing tab included.
        {"  lead\t", "x", "  lead\t x"},
        {"", "", ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(AnalyzerJoin::join(QString::fromUtf8(c.a), QString::fromUtf8(c.b)),
                  QString::fromUtf8(c.joined))
            << '"' << c.a << "\" + \"" << c.b << '"';
    }
}
