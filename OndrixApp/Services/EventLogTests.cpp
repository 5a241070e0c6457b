// The developer event log: the line's form, and the file created, appended to or left alone.

#include "OndrixApp/Services/EventLog.h"
#include "OndrixCore/Foundation/Regex.h"
#include "tests/support/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace ondrix;
using ondrix::test::readFile;
using ondrix::test::ScopedEnv;
using ondrix::test::TempDir;

namespace {

// The whole text is exactly one line: \A and \z, since ICU's $ also matches before a final
// line feed.
bool isOneLine(const std::string &text, const char *message)
{
    return Regex(std::string("\\A[0-9]+\\.[0-9]+ ") + message + "\\n\\z").search(text);
}

} // namespace

TEST(EventLog, WritesTheShortestFixedSecondsWithAFraction)
{
    struct Case
    {
        double seconds;
        const char *expected;
    };
    const Case cases[] = {
        {1718000000.0, "1718000000.0 showAsk screen=true\n"},
        {1718000000.5, "1718000000.5 showAsk screen=true\n"},
        {1718000000.25, "1718000000.25 showAsk screen=true\n"},
        {0.001, "0.001 showAsk screen=true\n"},
        {1e20, "100000000000000000000.0 showAsk screen=true\n"}, // never an exponent
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(EventLog::line(Date{c.seconds}, "showAsk screen=true"), c.expected);
    }

    // A time with every digit of its precision reads back to the same double.
    const double precise = 1718000000.1234567;
    const std::string line = EventLog::line(Date{precise}, "m");
    EXPECT_EQ(std::strtod(line.c_str(), nullptr), precise) << line;
    EXPECT_EQ(line.find('e'), std::string::npos) << line;
}

TEST(EventLog, CreatesAMissingFileThenAppends)
{
    TempDir folder;
    const auto path = folder / "events.log";
    ScopedEnv variable(EventLog::kVariable, path.c_str());

    EventLog::write("showAsk screen=true");
    const std::string first = readFile(path);
    EXPECT_TRUE(isOneLine(first, "showAsk screen=true")) << first;

    EventLog::write("toggleDictation chat=false");
    const std::string both = readFile(path);
    ASSERT_EQ(both.substr(0, first.size()), first);
    EXPECT_TRUE(isOneLine(both.substr(first.size()), "toggleDictation chat=false")) << both;
}

TEST(EventLog, LeavesAFileThatRefusesToOpenAsItIs)
{
    TempDir folder;
    // A pipe nobody reads: opening it to write would wait for a reader, and writing a fresh
    // file over it would replace it. The call returns and the pipe stays.
    const auto pipe = folder / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    EventLog::append(pipe, "1.0 m\n");
    EXPECT_TRUE(std::filesystem::is_fifo(pipe));

    // A folder where the file should be.
    const auto directory = folder / "folder";
    std::filesystem::create_directory(directory);
    EventLog::append(directory, "1.0 m\n");
    EXPECT_TRUE(std::filesystem::is_directory(directory));
    EXPECT_TRUE(std::filesystem::is_empty(directory));
}
