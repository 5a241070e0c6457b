/*
 * Exercises the memory store and its two tools, mostly against files on disk. A store reads its
 * file in the constructor and not again, so several tests open a second store on the same path to
 * see what was saved rather than what the first one holds in memory. Others delete the file or
 * count the folder's entries to tell whether a save happened or a copy was kept. The save-failure
 * test runs once for each kind of failing write, with one store living through the failures and
 * the recovery.
 */
#include "OndrixCore/Agent/MemoryStore.h"
#include "OndrixCore/Agent/MemoryTools.h"
#include "tests/support/FailingWrites.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

using namespace ondrix;
using ondrix::test::TempDir;

namespace {

// Drops ids and creation dates, which differ on each run, so that contents and order can be
// compared with a plain list.
std::vector<std::string> factsOf(const std::vector<MemoryItem> &items)
{
    std::vector<std::string> facts;
    for (const auto &item : items)
        facts.push_back(item.fact);
    return facts;
}

// An output with no content reads as an empty string, so a failing test reports a mismatch instead
// of calling front() on an empty list.
std::string outputText(const ToolOutput &output)
{
    return output.content.empty() ? std::string() : output.content.front().text;
}

} // namespace

TEST(MemoryStore, DuplicateIgnoringCaseReturnsFirstFactAndWritesNothing)
{
    TempDir dir;
    const auto file = dir / "memory.json";
    auto store = std::make_shared<MemoryStore>(file);
    const auto first = store->add("  Prefers tea \n");
    EXPECT_EQ(first.fact, "Prefers tea");
    const auto before = test::readFile(file);
    // With the file gone, any save would bring it back, so its absence after the next add shows
    // that the duplicate returned before commitLocked.
    std::filesystem::remove(file);

    const auto again = store->add("prefers TEA");
    EXPECT_EQ(again, first);
    EXPECT_FALSE(std::filesystem::exists(file)) << "a duplicate must not rewrite the file";

    // The tool ignores the item that add returns, so a duplicate is reported as a success just
    // like a new fact.
    RememberTool remember(store);
    const auto output = remember.run(JSONValue::object({{"fact", "PREFERS tea"}}), {});
    EXPECT_EQ(outputText(output), "Remembered.");
    EXPECT_FALSE(output.isError);
    EXPECT_EQ(store->all().size(), 1u);
}

TEST(MemoryStore, KeepsTheNewest500FactsOldestFirst)
{
    TempDir dir;
    MemoryStore store(dir / "memory.json");
    // One more than kMaxFacts: the last add makes 501 items, 501 - 500 = 1 is erased from the
    // front, and "fact 0" is the one that goes.
    for (int i = 0; i < 501; ++i)
        store.add("fact " + std::to_string(i));
    const auto all = store.all();
    ASSERT_EQ(all.size(), 500u);
    EXPECT_EQ(all.front().fact, "fact 1");
    EXPECT_EQ(all.back().fact, "fact 500");

    // Equal ids show that an item keeps its identity across a restart instead of getting a new id
    // on loading.
    const auto reloaded = MemoryStore(dir / "memory.json").all();
    EXPECT_EQ(factsOf(reloaded), factsOf(all));
    EXPECT_EQ(reloaded.front().id, all.front().id);
}

TEST(MemoryStore, SearchSplitsWordsAndKeepsTheMostRecent)
{
    TempDir dir;
    MemoryStore store(dir / "memory.json");
    store.add("Drinks TEA at four");
    store.add("Works at Acme");
    store.add("Meeting time is flexible");
    store.add("Likes coffee");

    struct Case
    {
        const char *query;
        int64_t limit;
        std::vector<std::string> expected;
    };
    // "tea-time" splits at the hyphen into "tea" and "time", and a fact needs to contain just one
    // of them. Both words of "is a" are shorter than three characters and are dropped, which
    // leaves no words, so every fact qualifies. A limit of 2 then keeps the last two facts, still
    // oldest first, and a limit of 0 gives none.
    const Case cases[] = {
        {"tea-time", 30, {"Drinks TEA at four", "Meeting time is flexible"}},
        {"is a",
         30,
         {"Drinks TEA at four", "Works at Acme", "Meeting time is flexible", "Likes coffee"}},
        {"", 2, {"Meeting time is flexible", "Likes coffee"}},
        {"ACME!", 30, {"Works at Acme"}},
        {"nothing", 30, {}},
        {"", 0, {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(factsOf(store.search(c.query, c.limit)), c.expected) << c.query;
}

TEST(MemoryStore, RecallListsThe30MostRecentMatches)
{
    TempDir dir;
    auto store = std::make_shared<MemoryStore>(dir / "memory.json");
    RecallTool recall(store);
    EXPECT_EQ(outputText(recall.run(JSONValue::object({}), {})), "No saved facts match.");
    // Ten more than the tool's limit of 30, so notes 0 to 9 fall away and the list runs from 10 to
    // 39.
    for (int i = 0; i < 40; ++i)
        store->add("project note " + std::to_string(i));

    // A query that is a number, or an input that is no object, counts as an empty query and lists
    // everything. Every note contains "project", so all three inputs must give the same text.
    for (const auto &input : {JSONValue::object({{"query", "project"}}),
                              JSONValue::object({{"query", 5}}), JSONValue(nullptr)}) {
        const auto text = outputText(recall.run(input, {}));
        EXPECT_EQ(text.rfind("- project note 10\n- project note 11\n", 0), 0u)
            << input.jsonString();
        EXPECT_TRUE(text.ends_with("\n- project note 39")) << input.jsonString();
        // Thirty lines are joined by 29 line breaks, with none after the last.
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 29);
    }
}

TEST(MemoryStore, RememberRefusesMissingOrBlankFacts)
{
    TempDir dir;
    auto store = std::make_shared<MemoryStore>(dir / "memory.json");
    RememberTool remember(store);
    // The first three inputs hold no string under "fact"; the last two hold one that is empty or
    // only white space. The tool answers both kinds with the same message.
    for (const auto &input :
         {JSONValue(nullptr), JSONValue::object({}), JSONValue::object({{"fact", 3}}),
          JSONValue::object({{"fact", ""}}), JSONValue::object({{"fact", " \n\t "}})}) {
        const auto output = remember.run(input, {});
        EXPECT_EQ(outputText(output), "Missing 'fact'.") << input.jsonString();
        EXPECT_TRUE(output.isError);
    }
    EXPECT_TRUE(store->all().empty());
    // The store makes its own check for callers that do not come through the tool, and reports by
    // throwing instead of returning an error output.
    EXPECT_THROW(store->add("   "), Error);
}

TEST(MemoryStore, FileNotReadWholeKeepsItsGoodFactsAndIsKeptAsideBeforeTheFirstSave)
{
    const std::string good1 = R"({"createdAt": "2026-03-01T09:30:00Z", "fact": "Works at Acme",)"
                              R"( "id": "E621E1F8-C36C-495A-93FC-0C247A3E6E5F"})";
    const std::string good2 = R"({"createdAt": "2026-03-02T09:30:00Z", "fact": "Lives in Oslo",)"
                              R"( "id": "9B2F7C1E-3D4A-4E5B-8C6D-7E8F9A0B1C2D"})";
    // The first three cases are arrays with one bad record, which costs only itself. In "not an
    // array", substr(1) drops the opening brace of good1 and "{" puts it back, giving a lone valid
    // object outside any array. In "not JSON" the text ends after a comma, and even the complete
    // record before it is not recovered.
    const struct
    {
        const char *name;
        std::string contents;
        std::vector<std::string> loaded;
    } cases[] = {
        {"an id that is no UUID beside good facts",
         "[" + good1 +
             R"(, {"createdAt": "2026-03-01T10:00:00Z", "fact": "Bad", "id": "not-a-uuid"}, )" +
             good2 + "]",
         {"Works at Acme", "Lives in Oslo"}},
        {"a record without createdAt",
         R"([{"fact": "Works at Acme", "id": "E621E1F8-C36C-495A-93FC-0C247A3E6E5F"}, )" + good2 +
             "]",
         {"Lives in Oslo"}},
        {"a record that is not an object", "[" + good1 + ", 42]", {"Works at Acme"}},
        {"not an array", "{" + good1.substr(1), {}},
        {"not JSON", "[" + good1 + ",", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto file = dir / "memory.json";
        // Must come before the store is constructed, because that is when the file is loaded.
        test::writeFile(file, c.contents);

        MemoryStore store(file);
        EXPECT_EQ(factsOf(store.all()), c.loaded);
        EXPECT_EQ(test::readFile(file), c.contents) << "loading never touches the file";

        store.add("Prefers tea");
        std::vector<std::filesystem::path> kept;
        for (const auto &entry : std::filesystem::directory_iterator(dir.path()))
            if (entry.path().filename().string().rfind("memory.json.unreadable-", 0) == 0)
                kept.push_back(entry.path());
        ASSERT_EQ(kept.size(), 1u);
        // The copy holds the bytes from before the save, bad record included, so what loading
        // skipped can still be recovered by hand.
        EXPECT_EQ(test::readFile(kept.front()), c.contents);
        auto expected = c.loaded;
        expected.push_back("Prefers tea");
        EXPECT_EQ(factsOf(MemoryStore(file).all()), expected);

        store.add("Likes coffee"); // later saves write over the new file only
        expected.push_back("Likes coffee");
        EXPECT_EQ(factsOf(MemoryStore(file).all()), expected);
        // Counts every entry, so a leftover temporary file would fail the test as well as a second
        // copy.
        std::size_t files = 0;
        for ([[maybe_unused]] const auto &entry : std::filesystem::directory_iterator(dir.path()))
            ++files;
        EXPECT_EQ(files, 2u) << "the file is kept aside once";
    }
}

class MemoryStoreSaveFailure : public test::EachFailingWrite<>
{
};

INSTANTIATE_TEST_SUITE_P(Ways, MemoryStoreSaveFailure,
                         ::testing::ValuesIn(test::kFailingWriteKinds), test::failingWritesName);

TEST_P(MemoryStoreSaveFailure, LeavesFactsAndFileAsTheyWereAndTheNextSaveAddsOnlyItsOwnFact)
{
    // Five good facts and one that cannot be read: the file is read in part, so a copy of it
    // is kept before the first save, which must never cost the file itself.
    const auto file = disk().folder() / "memory.json";
    JSONValue::Array records;
    std::vector<std::string> five;
    for (int i = 0; i < 5; ++i) {
        five.push_back("Fact " + std::to_string(i));
        records.push_back(toJSON(MemoryItem{UUID::random(), five.back(), Date{1.7e9 + i}}));
    }
    // Decoding this record throws for its missing keys, which marks the file as not read whole and
    // makes the first save keep a copy.
    records.push_back(JSONValue::object({{"fact", "No id, no date"}}));
    const std::string bytes = JSONValue(records).serialized({.pretty = true});
    test::writeFile(file, bytes);
    MemoryStore store(file);
    ASSERT_EQ(factsOf(store.all()), five);
    // Taken from a stored fact so that the failing remove has something to lose; with an unknown
    // id the list would be the same whether or not the change took effect.
    const UUID first = store.all().front().id;

    // Armed only now, since the file had to be written and loaded normally first.
    disk().arm();
    const std::pair<const char *, std::function<void()>> changesThatFail[] = {
        {"adding", [&] { store.add("Has a cat"); }},
        {"forgetting", [&] { store.remove(first); }},
        {"clearing", [&] { store.clear(); }},
    };
    for (const auto &[name, change] : changesThatFail) {
        SCOPED_TRACE(name);
        // Each change edits a copy of the list, and commitLocked assigns it to m_items only after
        // the save returns, so a throw at either the kept copy or the save leaves the five facts
        // in place.
        EXPECT_THROW(change(), Error);
        EXPECT_EQ(factsOf(store.all()), five);
        EXPECT_EQ(test::readFile(file), bytes);
        // A start now reads the same five facts.
        EXPECT_EQ(factsOf(MemoryStore(file).all()), five);
    }
    disk().lift();

    // The same store is used again: the three failed changes must not have been queued, so this
    // save brings in "Likes tea" and neither "Has a cat" nor a removal.
    store.add("Likes tea");
    auto expected = five;
    expected.push_back("Likes tea");
    EXPECT_EQ(factsOf(store.all()), expected);
    EXPECT_EQ(factsOf(MemoryStore(file).all()), expected);
    // The file as it was is kept beside the new one, once.
    std::vector<std::string> kept;
    for (const std::string &name : test::entryNames(disk().folder())) {
        if (name.starts_with("memory.json.unreadable-"))
            kept.push_back(test::readFile(disk().folder() / name));
    }
    // Comparing the whole list checks number and contents together. A save can fail after the copy
    // was made; the store remembers that copy, so later tries must not add another.
    EXPECT_EQ(kept, std::vector<std::string>{bytes});
}

TEST(MemoryStore, WholeFileIsNeverKeptAside)
{
    TempDir dir;
    const auto file = dir / "memory.json";
    // This temporary store starts without a file and the next one loads a complete file. Neither
    // counts as unreadable, so memory.json must stay the only entry.
    MemoryStore(file).add("Works at Acme");
    MemoryStore store(file);
    EXPECT_EQ(factsOf(store.all()), std::vector<std::string>{"Works at Acme"});
    store.add("Prefers tea");
    std::size_t files = 0;
    for ([[maybe_unused]] const auto &entry : std::filesystem::directory_iterator(dir.path()))
        ++files;
    EXPECT_EQ(files, 1u);
}

TEST(MemoryStore, RemoveAndClearRewriteTheFile)
{
    TempDir dir;
    // The folder "sub" does not exist yet, so the first save has to create it.
    const auto file = dir / "sub" / "memory.json";
    MemoryStore store(file);
    const auto tea = store.add("Prefers tea");
    store.add("Likes coffee");
    std::filesystem::remove(file);
    store.remove(UUID::random());
    EXPECT_TRUE(std::filesystem::exists(file)) << "an unknown id still rewrites the file";
    store.remove(tea.id);
    EXPECT_EQ(factsOf(MemoryStore(file).all()), std::vector<std::string>{"Likes coffee"});
    store.clear();
    EXPECT_TRUE(MemoryStore(file).all().empty());
    // Clearing leaves an empty JSON array rather than an empty or deleted file, so the next start
    // reads it as a whole file with no facts.
    EXPECT_EQ(JSONValue::parse(test::readFile(file)), JSONValue(JSONValue::Array{}));
}

TEST(MemoryStore, FileHoldsSortedKeysAndWholeSecondDates)
{
    TempDir dir;
    const auto file = dir / "memory.json";
    MemoryStore store(file);
    const auto item = store.add("Signs emails with Best/Kind regards");
    const auto json = JSONValue::parse(test::readFile(file));
    const auto *first = json.at(0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->string("id"), item.id.string());
    EXPECT_TRUE(Date::fromISO8601(first->string("createdAt").value_or("")));
    // Looks at the raw text because parsing would undo the escape: the slash in the fact is
    // written as a backslash and a slash.
    EXPECT_NE(test::readFile(file).find("Best\\/Kind"), std::string::npos);
}

TEST(MemoryStore, ConcurrentAdditionsLoseNothing)
{
    TempDir dir;
    MemoryStore store(dir / "memory.json");
    {
        // A jthread joins in its destructor, so the closing brace of this block waits for all the
        // writers before anything is counted.
        std::vector<std::jthread> writers;
        // Four writers with 25 distinct facts each make 100, well under the cap of 500, so neither
        // trimming nor the duplicate check can account for a missing fact.
        for (int t = 0; t < 4; ++t)
            writers.emplace_back([&, t] {
                for (int i = 0; i < 25; ++i)
                    store.add("writer " + std::to_string(t) + " fact " + std::to_string(i));
            });
    }
    EXPECT_EQ(store.all().size(), 100u);
    EXPECT_EQ(MemoryStore(dir / "memory.json").all().size(), 100u);
}

TEST(MemoryStore, ToolsDescribeThemselves)
{
    // The path need not exist: a missing file loads as an empty memory, and this test saves
    // nothing.
    auto store = std::make_shared<MemoryStore>("/nonexistent/memory.json");
    RememberTool remember(store);
    RecallTool recall(store);
    EXPECT_EQ(remember.inputSchema().find("required")->jsonString(), R"(["fact"])");
    // The list is present but empty, so a call without a query fits the schema.
    EXPECT_EQ(recall.inputSchema().find("required")->jsonString(), "[]");
    EXPECT_EQ(recall.inputSchema().find("properties")->find("query")->string("description"),
              "Keywords to search for; empty for all facts.");
    EXPECT_EQ(remember.risk(), ToolRisk::readOnly);
    EXPECT_EQ(recall.riskFor(JSONValue::object({{"query", "x"}})), ToolRisk::readOnly);
}
