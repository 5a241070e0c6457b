// The live check's report file: rewritten whole after every item, keys in field order, details
// cut by user-perceived characters, and no file where none can be written.

#include "OndrixApp/Diagnostics/LiveCheckReport.h"
#include "OndrixCore/Foundation/JSONCoding.h"
#include "OndrixCore/Foundation/JSONValue.h"
#include "OndrixCore/Foundation/Text.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

using namespace ondrix;

namespace {

// Reads through LiveCheckItem::fromJSON, so an element without its three texts throws and ends the
// test. A top-level value that is not an array reads as an empty list, which the caller's
// comparison then reports.
std::vector<LiveCheckItem> readReport(const std::filesystem::path &file)
{
    std::vector<LiveCheckItem> items;
    // value_or gives the loop an array of its own, so it outlives the parsed JSONValue, a
    // temporary that is gone before the first turn.
    for (const JSONValue &element :
         JSONValue::parse(test::readFile(file)).arrayValue().value_or(JSONValue::Array()))
        items.push_back(LiveCheckItem::fromJSON(element));
    return items;
}

} // namespace

TEST(LiveCheckReport, AfterEveryItemTheFileHoldsTheWholeListSoFar)
{
    test::TempDir dir;
    const auto file = dir / "live.json";
    LiveCheckReport report(file);

    report.record("claude_basic", "skipped", "No Anthropic API key saved in Ondrix.");
    // Read between the two records: a report that wrote its list just once at the end would fail
    // here.
    EXPECT_EQ(readReport(file),
              (std::vector<LiveCheckItem>{
                  {"claude_basic", "skipped", "No Anthropic API key saved in Ondrix."}}));

    report.record("done", "info", "Live check finished");
    const std::vector<LiveCheckItem> expected = {
        {"claude_basic", "skipped", "No Anthropic API key saved in Ondrix."},
        {"done", "info", "Live check finished"},
    };
    EXPECT_EQ(readReport(file), expected);
    EXPECT_EQ(report.items(), expected);
    // Pretty, with each item's keys in the order of its fields.
    const std::string text = test::readFile(file);
    EXPECT_NE(text.find('\n'), std::string::npos);
    // These find the first item's keys. A missing key would give npos, the largest size_t, so the
    // order below says little about presence; the reads above, which need all three keys, settle
    // that.
    const size_t name = text.find("\"name\""), status = text.find("\"status\""),
                 detail = text.find("\"detail\"");
    EXPECT_LT(name, status);
    EXPECT_LT(status, detail);
}

TEST(LiveCheckReport, DetailsKeepTheirFirst400Characters)
{
    // "é" written as "e" and a combining accent: one character of three bytes.
    const std::string accented = "e\u0301";
    std::string longDetail;
    // 401 repeats are 802 code points and 1203 bytes, and 400 repeats are 800 and 1200. A cut at
    // 400 code points would keep 200 accented letters, so the kept text tells the ways of counting
    // apart.
    for (int i = 0; i < 401; ++i)
        longDetail += accented;
    std::string kept;
    for (int i = 0; i < 400; ++i)
        kept += accented;

    struct Case
    {
        const char *name;
        std::string detail;
        std::string stored;
    };
    const Case cases[] = {
        {"401 characters", longDetail, kept},
        {"exactly 400", kept, kept},
        {"short", "Heard: testing", "Heard: testing"},
    };
    test::TempDir dir;
    for (const Case &c : cases) {
        // Each turn starts an empty report on the same path, and its first write replaces the
        // previous case's file, so front() is this case's item.
        LiveCheckReport report(dir / "live.json");
        report.record("mic_dictation", "pass", c.detail);
        EXPECT_EQ(report.items().front().detail, c.stored) << c.name;
        EXPECT_EQ(readReport(dir / "live.json").front().detail, c.stored) << c.name;
    }
}

TEST(LiveCheckReport, AReportThatCannotBeWrittenLeavesNoFileAndTheChecksGoOn)
{
    test::TempDir dir;
    // The write throws because the folder is missing, and record() goes on: the item was appended
    // before the write, so the list in memory still grows.
    const auto file = dir / "missing-folder" / "live.json";
    LiveCheckReport report(file);
    report.record("claude_basic", "skipped", "No Anthropic API key saved in Ondrix.");
    report.record("done", "info", "Live check finished");
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(report.items().back(), (LiveCheckItem{"done", "info", "Live check finished"}));
}

TEST(LiveCheckReport, ALinkAtTheReportsPathIsReplacedNotFollowed)
{
    test::TempDir dir;
    test::writeFile(dir / "victim.txt", "the user's notes");
    std::filesystem::create_symlink(dir / "victim.txt", dir / "live.json");
    LiveCheckReport report(dir / "live.json");
    // The first write puts a regular file where the link was; the second replaces that file.
    report.record("claude_basic", "skipped", "No Anthropic API key saved in Ondrix.");
    report.record("done", "info", "Live check finished");

    EXPECT_EQ(test::readFile(dir / "victim.txt"), "the user's notes");
    EXPECT_FALSE(std::filesystem::is_symlink(dir / "live.json"));
    EXPECT_EQ(readReport(dir / "live.json"), report.items());
    // Nothing else is left in the folder: each write's new file became the report.
    EXPECT_EQ(test::entryNames(dir.path()).size(), 2u);
}

TEST(LiveCheckReport, ReadingAnItemNeedsItsThreeTexts)
{
    EXPECT_EQ(LiveCheckItem::fromJSON(JSONValue::parse(
                  R"({"name":"pointing","status":"pass","detail":"target 1,2","extra":3})")),
              (LiveCheckItem{"pointing", "pass", "target 1,2"}));
    // One text lacks the key and the other has it with a number: both must throw, not yield an
    // empty detail.
    for (const char *text : {R"({"name":"pointing","status":"pass"})",
                             R"({"name":"pointing","status":"pass","detail":7})"})
        EXPECT_THROW(LiveCheckItem::fromJSON(JSONValue::parse(text)), DecodingError) << text;
}
