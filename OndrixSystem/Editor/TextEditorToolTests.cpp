#include "OndrixCore/Foundation/Text.h"
#include "OndrixSystem/Editor/EditorError.h"
#include "OndrixSystem/Editor/TextEditorTool.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <latch>
#include <sys/stat.h>
#include <thread>

using namespace ondrix;
namespace fs = std::filesystem;

namespace {

struct Reply
{
    std::string text;
    bool isError = false;
};

// A workspace in a temporary home folder, a data folder holding the backups, and the tool over
// them.
class TextEditorToolTest : public ::testing::Test
{
protected:
    TextEditorToolTest()
        : root(fs::canonical(temp.path())), home(root / "home"), workspace(home / "ws"),
          data(root / "data"), backups(data / "backups"), homeVariable("HOME", home.c_str()),
          tool(FileAccessPolicy(workspace, {}, data), backups)
    {
        fs::create_directories(workspace);
    }

    Reply call(const JSONValue &input)
    {
        const ToolOutput output = tool.run(input, ToolContext{});
        EXPECT_EQ(output.content.size(), 1u);
        if (output.content.empty())
            return {"", output.isError};
        EXPECT_EQ(output.content[0].kind, ToolResultContent::Kind::text);
        return {output.content[0].text, output.isError};
    }

    Reply view(const std::string &path, std::optional<JSONValue> range = std::nullopt)
    {
        JSONValue input = JSONValue::object({{"command", "view"}, {"path", path}});
        if (range)
            input.set("view_range", *range);
        return call(input);
    }

    Reply replace(const std::string &path, const std::string &oldText, const std::string &newText)
    {
        return call(JSONValue::object({{"command", "str_replace"},
                                       {"path", path},
                                       {"old_str", oldText},
                                       {"new_str", newText}}));
    }

    Reply insert(const std::string &path, double line, const std::string &text)
    {
        return call(JSONValue::object(
            {{"command", "insert"}, {"path", path}, {"insert_line", line}, {"insert_text", text}}));
    }

    // Every file below the backups folder, relative to it.
    std::vector<std::string> backupFiles() const
    {
        std::vector<std::string> files;
        if (fs::exists(backups))
            for (const auto &entry : fs::recursive_directory_iterator(backups))
                if (entry.is_regular_file())
                    files.push_back(fs::relative(entry.path(), backups).string());
        return files;
    }

    test::TempDir temp;
    fs::path root, home, workspace, data, backups;
    test::ScopedEnv homeVariable;
    TextEditorTool tool;
};

std::string numbered(std::initializer_list<std::pair<int, const char *>> lines)
{
    std::string text;
    for (const auto &[number, line] : lines) {
        if (!text.empty())
            text += '\n';
        char prefix[16];
        std::snprintf(prefix, sizeof prefix, "%6d\t", number);
        text += prefix + std::string(line);
    }
    return text;
}

} // namespace

TEST_F(TextEditorToolTest, DescribesItselfToTheModel)
{
    EXPECT_EQ(tool.name(), "str_replace_based_edit_tool");
    EXPECT_EQ(tool.description(), "View and edit files.");
    EXPECT_EQ(tool.inputSchema().jsonString(),
              R"({"properties":{},"required":[],"type":"object"})");
    EXPECT_EQ(
        tool.wireDefinition()->jsonString(),
        R"({"max_characters":40000,"name":"str_replace_based_edit_tool","type":"text_editor_20250728"})");
    EXPECT_EQ(tool.risk(), ToolRisk::sideEffect);
    EXPECT_EQ(tool.riskFor(JSONValue::object({{"command", "view"}})), ToolRisk::readOnly);
    for (const JSONValue &input :
         {JSONValue::object({{"command", "create"}}), JSONValue::object({{"command", "undo_edit"}}),
          JSONValue::object({{"command", 1}}), JSONValue::object({})})
        EXPECT_EQ(tool.riskFor(input), ToolRisk::sideEffect) << input.jsonString();
}

TEST_F(TextEditorToolTest, ChecksThePathBeforeTheCommand)
{
    test::writeFile(workspace / "a.txt", "a\n");
    struct Case
    {
        JSONValue input;
        std::string reply;
    };
    const Case cases[] = {
        {JSONValue::object({{"command", "undo_edit"}}), "Missing path."},
        {JSONValue::object({{"command", "view"}, {"path", 7}}), "Missing path."},
        {JSONValue::object({{"command", "undo_edit"}, {"path", "/etc/passwd"}}),
         "/etc/passwd is outside the folders Ondrix may edit (" + workspace.string() +
             "). Ask the user to add the folder in Ondrix Settings → General → Computer control & "
             "coding, or work in the workspace."},
        {JSONValue::object({{"command", "undo_edit"}, {"path", "a.txt"}}),
         "Unknown command undo_edit. Use view, create, str_replace or insert."},
        {JSONValue::object({{"path", "a.txt"}}),
         "Unknown command . Use view, create, str_replace or insert."},
    };
    for (const auto &c : cases) {
        const Reply reply = call(c.input);
        EXPECT_TRUE(reply.isError) << c.input.jsonString();
        EXPECT_EQ(reply.text, c.reply) << c.input.jsonString();
    }
}

TEST_F(TextEditorToolTest, ViewsNumberedLinesAndRanges)
{
    test::writeFile(workspace / "three.txt", "one\ntwo\nthree\n");
    const Reply whole = view("three.txt");
    EXPECT_FALSE(whole.isError);
    EXPECT_EQ(whole.text, "     1\tone\n     2\ttwo\n     3\tthree\n     4\t");

    test::writeFile(workspace / "ten.txt", "l1\nl2\nl3\nl4\nl5\nl6\nl7\nl8\nl9\nl10");
    struct Case
    {
        JSONValue range;
        std::string reply;
        bool isError;
    };
    const std::string all = numbered({{1, "l1"},
                                      {2, "l2"},
                                      {3, "l3"},
                                      {4, "l4"},
                                      {5, "l5"},
                                      {6, "l6"},
                                      {7, "l7"},
                                      {8, "l8"},
                                      {9, "l9"},
                                      {10, "l10"}});
    const Case cases[] = {
        {JSONValue::array({2, -1}), all.substr(all.find("     2")), false},
        {JSONValue::array({9, 100}), numbered({{9, "l9"}, {10, "l10"}}), false},
        {JSONValue::array({3, 3}), numbered({{3, "l3"}}), false},
        {JSONValue::array({2.9, 3.7}), numbered({{2, "l2"}, {3, "l3"}}), false},
        {JSONValue::array({5, 3}), "Invalid view_range.", true},
        {JSONValue::array({4, -2}), "Invalid view_range.", true},
        {JSONValue::array({0, 3}), "view_range start 0 is outside the file (1-10).", true},
        {JSONValue::array({11, 11}), "view_range start 11 is outside the file (1-10).", true},
        {JSONValue::array({-0.5, 2}), "view_range start 0 is outside the file (1-10).", true},
        {JSONValue::array({1e300, 2}),
         "view_range start 1000000000000000 is outside the file (1-10).", true},
        {JSONValue::array({-1e300, 2}),
         "view_range start -1000000000000000 is outside the file (1-10).", true},
        {JSONValue::array({2}), all, false},
        {JSONValue::array({2, "4"}), all, false},
        {JSONValue::array({2, 3, 4}), all, false},
        {JSONValue("2-3"), all, false},
    };
    for (const auto &c : cases) {
        const Reply reply = view("ten.txt", c.range);
        EXPECT_EQ(reply.text, c.reply) << c.range.jsonString();
        EXPECT_EQ(reply.isError, c.isError) << c.range.jsonString();
    }
}

TEST_F(TextEditorToolTest, CutsLongViewsAtFortyThousandCharacters)
{
    // Two-byte characters: a cut by bytes would land far too early.
    const std::string line(200, 'x');
    std::string text;
    for (int i = 0; i < 400; ++i)
        text += "é" + line + "\n";
    test::writeFile(workspace / "long.txt", text);
    const Reply reply = view("long.txt");
    EXPECT_FALSE(reply.isError);
    const std::string marker = "\n…[truncated — use view_range to see more]";
    ASSERT_GT(reply.text.size(), marker.size());
    EXPECT_EQ(reply.text.substr(reply.text.size() - marker.size()), marker);
    EXPECT_EQ(graphemeCount(reply.text.substr(0, reply.text.size() - marker.size())), 40000u);

    test::writeFile(workspace / "short.txt", "é\n");
    EXPECT_EQ(view("short.txt").text, "     1\té\n     2\t");
}

TEST_F(TextEditorToolTest, ViewOfAMissingPathSaysSo)
{
    const Reply reply = view("nothing/here.txt");
    EXPECT_TRUE(reply.isError);
    EXPECT_EQ(reply.text, (workspace / "nothing/here.txt").string() + " doesn't exist.");
}

TEST_F(TextEditorToolTest, ListsFoldersTwoLevelsDeepWithoutHiddenOrHeavyFolders)
{
    test::writeFile(workspace / "b.txt", "");
    test::writeFile(workspace / "a/inner.txt", "");
    test::writeFile(workspace / "A/deep/deeper/lost.txt", "");
    test::writeFile(workspace / ".hidden", "");
    test::writeFile(workspace / ".git/config", "");
    test::writeFile(workspace / "src/.env", "");
    test::writeFile(workspace / "node_modules/pkg/index.js", "");
    test::writeFile(workspace / "build/out.o", "");
    test::writeFile(root / "outside/private.txt", "");
    fs::create_directory_symlink(root / "outside", workspace / "linked");

    const Reply reply = view(".");
    EXPECT_FALSE(reply.isError);
    EXPECT_EQ(reply.text, workspace.string() + "/\n"
                                               "  A/\n"
                                               "    deep/\n"
                                               "  a/\n"
                                               "    inner.txt\n"
                                               "  b.txt\n"
                                               "  build/\n"
                                               "  linked\n"
                                               "  node_modules/\n"
                                               "  src/");
}

TEST_F(TextEditorToolTest, StopsDescendingOnceTheListingIsLong)
{
    for (int i = 0; i < 400; ++i)
        test::writeFile(workspace / "a" / ("f" + std::to_string(1000 + i)), "");
    test::writeFile(workspace / "b/inside-b.txt", "");

    const Reply reply = view(".");
    EXPECT_FALSE(reply.isError);
    EXPECT_NE(reply.text.find("    f1399\n  b/"), std::string::npos);
    EXPECT_EQ(reply.text.find("inside-b"), std::string::npos);
    EXPECT_EQ(reply.text.substr(reply.text.size() - 4), "  b/");
}

TEST_F(TextEditorToolTest, CreatesFilesAndFoldersBackingUpWhatItReplaces)
{
    const Reply created = call(JSONValue::object(
        {{"command", "create"}, {"path", "new/dir/file.txt"}, {"file_text", "hello\n"}}));
    EXPECT_FALSE(created.isError);
    EXPECT_EQ(created.text, "File created: " + (workspace / "new/dir/file.txt").string());
    EXPECT_EQ(test::readFile(workspace / "new/dir/file.txt"), "hello\n");
    EXPECT_TRUE(backupFiles().empty());

    const Reply replaced = call(JSONValue::object(
        {{"command", "create"}, {"path", "new/dir/file.txt"}, {"file_text", "bye"}}));
    EXPECT_FALSE(replaced.isError);
    EXPECT_EQ(test::readFile(workspace / "new/dir/file.txt"), "bye");
    const auto files = backupFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(test::readFile(backups / files[0]), "hello\n");

    const Reply missingText =
        call(JSONValue::object({{"command", "create"}, {"path", "x.txt"}, {"file_text", 3}}));
    EXPECT_TRUE(missingText.isError);
    EXPECT_EQ(missingText.text, "create needs file_text.");
    EXPECT_FALSE(fs::exists(workspace / "x.txt"));
}

TEST_F(TextEditorToolTest, BacksUpUnderAStampFolderAndTheWholePath)
{
    test::writeFile(workspace / "p/x.txt", "before");
    const Reply reply = replace("p/x.txt", "before", "after");
    EXPECT_FALSE(reply.isError);
    const auto files = backupFiles();
    ASSERT_EQ(files.size(), 1u);
    const fs::path backup = files[0];
    const std::string stamp = backup.begin()->string();
    // 2025-03-01T14-05-09Z: the time in UTC with every ":" made "-".
    ASSERT_EQ(stamp.size(), 20u) << stamp;
    for (size_t i = 0; i < stamp.size(); ++i) {
        const char expected = std::string("0000-00-00T00-00-00Z")[i];
        if (expected == '0')
            EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(stamp[i]))) << stamp;
        else
            EXPECT_EQ(stamp[i], expected) << stamp;
    }
    EXPECT_EQ(backup.lexically_relative(stamp), (workspace / "p/x.txt").relative_path());
    EXPECT_EQ(test::readFile(backups / backup), "before");
    // The data folder did not exist yet: it and the backup folders are private to the user.
    EXPECT_EQ(fs::status(data).permissions() & fs::perms::all, fs::perms(0700));
    EXPECT_EQ(fs::status(backups / stamp).permissions() & fs::perms::all, fs::perms(0700));
}

TEST_F(TextEditorToolTest, AFailedBackupStopsTheEdit)
{
    test::writeFile(workspace / "keep.txt", "keep");
    test::writeFile(backups, "a file where the backups folder should be");
    for (const Reply &reply :
         {replace("keep.txt", "keep", "lost"), insert("keep.txt", 0, "lost"),
          call(JSONValue::object(
              {{"command", "create"}, {"path", "keep.txt"}, {"file_text", "lost"}}))}) {
        EXPECT_TRUE(reply.isError);
        EXPECT_EQ(reply.text.rfind("Could not create the folder '" + backups.string() + "/", 0), 0u)
            << reply.text;
    }
    EXPECT_EQ(test::readFile(workspace / "keep.txt"), "keep");
}

TEST_F(TextEditorToolTest, CreateDoesNotReplaceAFolder)
{
    test::writeFile(workspace / "dir/inside.txt", "x");
    const Reply reply =
        call(JSONValue::object({{"command", "create"}, {"path", "dir"}, {"file_text", "x"}}));
    EXPECT_TRUE(reply.isError);
    EXPECT_EQ(reply.text, "Could not write '" + (workspace / "dir").string() + "': Is a directory");
    EXPECT_EQ(test::readFile(workspace / "dir/inside.txt"), "x");
    EXPECT_TRUE(backupFiles().empty());
}

TEST_F(TextEditorToolTest, ReplacesExactlyOneMatch)
{
    const fs::path file = workspace / "code.c";
    const std::string original = "int a = 1;\nint b = 1;\n";
    test::writeFile(file, original);
    struct Case
    {
        std::string oldText;
        std::string reply;
    };
    const Case failures[] = {
        {"int c", "No match found for old_str in code.c. Check whitespace and indentation, or "
                  "view the file first."},
        {"INT A", "No match found for old_str in code.c. Check whitespace and indentation, or "
                  "view the file first."},
        {"", "No match found for old_str in code.c. Check whitespace and indentation, or view "
             "the file first."},
        {" = 1;", "old_str matches 2 places in code.c. Include more surrounding lines to make it "
                  "unique."},
    };
    for (const auto &c : failures) {
        const Reply reply = replace("code.c", c.oldText, "x");
        EXPECT_TRUE(reply.isError) << c.oldText;
        EXPECT_EQ(reply.text, c.reply) << c.oldText;
    }
    const Reply noOld = call(JSONValue::object({{"command", "str_replace"}, {"path", "code.c"}}));
    EXPECT_EQ(noOld.text, "str_replace needs old_str.");
    EXPECT_EQ(test::readFile(file), original);
    EXPECT_TRUE(backupFiles().empty());

    const Reply edited = replace("code.c", "b = 1;", "b = 2;");
    EXPECT_FALSE(edited.isError);
    EXPECT_EQ(edited.text, "Edited " + file.string() + ".");
    EXPECT_EQ(test::readFile(file), "int a = 1;\nint b = 2;\n");

    // A missing new_str deletes the match.
    EXPECT_FALSE(
        call(JSONValue::object(
                 {{"command", "str_replace"}, {"path", "code.c"}, {"old_str", "int a = 1;\n"}}))
            .isError);
    EXPECT_EQ(test::readFile(file), "int b = 2;\n");
}

TEST_F(TextEditorToolTest, InsertsAfterTheGivenLine)
{
    const fs::path file = workspace / "list.txt";
    struct Case
    {
        double line;
        std::string expected;
    };
    const Case cases[] = {
        {0, "new\nnew2\na\nb\nc"},
        {1, "a\nnew\nnew2\nb\nc"},
        {3, "a\nb\nc\nnew\nnew2"},
        {2.8, "a\nb\nnew\nnew2\nc"},
    };
    for (const auto &c : cases) {
        test::writeFile(file, "a\nb\nc");
        const Reply reply = insert("list.txt", c.line, "new\nnew2");
        EXPECT_FALSE(reply.isError) << c.line;
        EXPECT_EQ(reply.text, "Inserted after line " + std::to_string(static_cast<int>(c.line)) +
                                  " in " + file.string() + ".");
        EXPECT_EQ(test::readFile(file), c.expected) << c.line;
    }

    test::writeFile(file, "a\nb\nc");
    for (double line : {4.0, -1.0, 1e300}) {
        const Reply reply = insert("list.txt", line, "x");
        EXPECT_TRUE(reply.isError);
        EXPECT_EQ(reply.text.substr(0, 12), "insert_line ");
        EXPECT_NE(reply.text.find(" is outside the file (0-3)."), std::string::npos) << reply.text;
    }
    EXPECT_EQ(insert("list.txt", 4, "x").text, "insert_line 4 is outside the file (0-3).");

    // new_str stands in for a missing insert_text; without either the call is refused.
    EXPECT_FALSE(call(JSONValue::object({{"command", "insert"},
                                         {"path", "list.txt"},
                                         {"insert_line", 0},
                                         {"new_str", "top"}}))
                     .isError);
    EXPECT_EQ(test::readFile(file), "top\na\nb\nc");
    for (const JSONValue &input :
         {JSONValue::object({{"command", "insert"}, {"path", "list.txt"}, {"insert_line", 0}}),
          JSONValue::object({{"command", "insert"}, {"path", "list.txt"}, {"insert_text", "x"}}),
          JSONValue::object({{"command", "insert"},
                             {"path", "list.txt"},
                             {"insert_line", "1"},
                             {"insert_text", "x"}})})
        EXPECT_EQ(call(input).text, "insert needs insert_line and insert_text.");
    EXPECT_EQ(test::readFile(file), "top\na\nb\nc");
}

TEST_F(TextEditorToolTest, RefusesFilesThatAreNotUTF8)
{
    const std::string image("\x89PNG\r\n\x1a\n\xff\xd8\x00", 11);
    test::writeFile(workspace / "image.png", image);
    for (const Reply &reply :
         {view("image.png"), replace("image.png", "PNG", "JPG"), insert("image.png", 0, "x")}) {
        EXPECT_TRUE(reply.isError);
        EXPECT_EQ(reply.text, "image.png isn't a UTF-8 text file.");
    }
    // Overlong forms and encoded surrogates are not UTF-8 either.
    for (const char *bytes : {"\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "ab\xe2\x82"}) {
        test::writeFile(workspace / "odd.txt", bytes);
        EXPECT_EQ(view("odd.txt").text, "odd.txt isn't a UTF-8 text file.");
    }
    EXPECT_EQ(test::readFile(workspace / "image.png"), image);
    EXPECT_TRUE(backupFiles().empty());
}

TEST_F(TextEditorToolTest, UnreadableFilesAreReportedByPath)
{
    fs::create_directories(workspace / "folder");
    const Reply reply = replace("folder", "a", "b");
    EXPECT_TRUE(reply.isError);
    EXPECT_EQ(reply.text, (workspace / "folder").string() + " doesn't exist or can't be read.");
    EXPECT_EQ(replace("missing.txt", "a", "b").text,
              (workspace / "missing.txt").string() + " doesn't exist or can't be read.");
    // A named pipe with no writer would block a plain read for ever.
    ASSERT_EQ(mkfifo((workspace / "pipe").c_str(), 0600), 0);
    EXPECT_EQ(view("pipe").text,
              (workspace / "pipe").string() + " doesn't exist or can't be read.");
}

TEST_F(TextEditorToolTest, EditsKeepThePermissionBits)
{
    for (const fs::perms mode : {fs::perms(0755), fs::perms(0600), fs::perms(0640)}) {
        const fs::path file = workspace / "script.sh";
        test::writeFile(file, "#!/bin/sh\necho one\n");
        fs::permissions(file, mode);
        EXPECT_FALSE(replace("script.sh", "one", "two").isError);
        EXPECT_FALSE(insert("script.sh", 1, "set -e").isError);
        EXPECT_FALSE(
            call(JSONValue::object(
                     {{"command", "create"}, {"path", "script.sh"}, {"file_text", "#!/bin/sh\n"}}))
                .isError);
        EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, mode);
    }
    // No temporary file is left beside the edited one.
    size_t entries = 0;
    for ([[maybe_unused]] const auto &entry : fs::directory_iterator(workspace))
        ++entries;
    EXPECT_EQ(entries, 1u);
}

TEST_F(TextEditorToolTest, ConcurrentEditsOfOneFileAllLand)
{
    const fs::path file = workspace / "counters.txt";
    test::writeFile(file, "A0;\nB0;\n");
    constexpr int kSteps = 40;
    std::latch start(2);
    auto editor = [&](char counter) {
        start.arrive_and_wait();
        for (int i = 0; i < kSteps; ++i) {
            const std::string from = counter + std::to_string(i) + ";";
            const std::string to = counter + std::to_string(i + 1) + ";";
            const Reply reply = replace("counters.txt", from, to);
            EXPECT_FALSE(reply.isError) << reply.text;
        }
    };
    {
        std::jthread first(editor, 'A');
        std::jthread second(editor, 'B');
    }
    EXPECT_EQ(test::readFile(file), "A40;\nB40;\n");
}

TEST_F(TextEditorToolTest, AsksTheProviderForThePolicyOfEveryCall)
{
    int calls = 0;
    const fs::path other = root / "other";
    test::writeFile(other / "o.txt", "o");
    TextEditorTool switching(backups, [&] {
        ++calls;
        return FileAccessPolicy(calls == 1 ? workspace : other, {}, data);
    });
    const JSONValue input =
        JSONValue::object({{"command", "view"}, {"path", (other / "o.txt").string()}});
    EXPECT_TRUE(switching.run(input, ToolContext{}).isError);
    EXPECT_EQ(switching.run(input, ToolContext{}), ToolOutput::text("     1\to"));

    TextEditorTool failing(backups,
                           []() -> FileAccessPolicy { throw EditorError("No settings."); });
    EXPECT_EQ(failing.run(input, ToolContext{}), ToolOutput::text("No settings.", true));
}
