#include "OndrixCore/Foundation/Text.h"
#include "OndrixSystem/TaskCatalog/TaskCatalog.h"
#include "OndrixSystem/TaskCatalog/TaskResult.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>
#include <set>

using namespace ondrix;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::HasSubstr;

namespace {

const std::string kSandbox = "/tmp/ondrix sandbox";

using Kind = CatalogTask::Check::Kind;

std::map<std::string, int> counted(const std::vector<CatalogTask> &rows,
                                   std::string (*key)(const CatalogTask &))
{
    std::map<std::string, int> counts;
    for (const CatalogTask &row : rows)
        ++counts[key(row)];
    return counts;
}

const CatalogTask &row(const std::vector<CatalogTask> &rows, const std::string &id)
{
    for (const CatalogTask &task : rows) {
        if (task.id == id)
            return task;
    }
    throw std::runtime_error("no row " + id);
}

std::string command(const std::vector<CatalogTask> &rows, const std::string &id)
{
    return *row(rows, id).input.string("command");
}

std::string markerOf(const std::vector<CatalogTask> &rows)
{
    return row(rows, "reminder").check.texts.at(0);
}

size_t occurrences(const std::string &text, const std::string &part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

} // namespace

TEST(TaskCatalog, HoldsTheNinetyThreeRowsInTheirGroupsAndOrder)
{
    const std::vector<CatalogTask> rows = TaskCatalog::all(kSandbox);
    std::vector<std::string> ids;
    for (const CatalogTask &task : rows)
        ids.push_back(task.id);
    EXPECT_THAT(
        ids,
        ElementsAreArray<std::string>(
            {// the browser and map pages
             "yt-play", "yt-search", "maps-directions", "maps-place", "apple-maps", "google-search",
             "open-gmail-web", "open-calendar-web", "wikipedia", "translate",
             // music
             "music-state",
             // system information
             "battery", "disk-space", "macos-version", "ip-address", "wifi-name", "uptime",
             "memory", "cpu-hogs", "displays", "hardware", "timezone", "public-ip", "running-apps",
             "volume-read", "frontmost-app",
             // system settings
             "volume-set", "mute-state", "dark-mode", "screenshot-folder", "dock-autohide",
             "caffeinate", "notification", "say",
             // files
             "mkdir", "create-file", "rename", "copy", "count-words", "find-files", "search-text",
             "zip", "unzip", "file-size", "largest-files", "recent-downloads", "convert-doc",
             "make-pdf", "image-create", "image-resize", "image-convert", "checksum", "trash",
             "spotlight", "reveal-finder",
             // productivity
             "reminder", "reminders-list", "note", "calendar-list", "calendar-event",
             "contacts-count", "mail-accounts", "clipboard-roundtrip", "safari-tabs", "chrome-tabs",
             "shortcuts-list",
             // apps
             "open-calculator", "open-textedit-file", "quit-app", "app-installed", "app-version",
             // screen control
             "computer-cursor", "computer-screenshot", "computer-type-textedit",
             // coding
             "git-init", "write-html", "edit-html", "view-code", "serve-and-fetch", "git-commit",
             "python-script", "python-test", "python-venv", "node-init", "node-server", "node-run",
             "npm-install", "vite-scaffold", "vite-build", "swift-package", "find-bug", "lint-json",
             "open-in-vscode"}));
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), 93u);

    EXPECT_EQ(counted(rows, [](const CatalogTask &t) { return t.category; }),
              (std::map<std::string, int>{{"Media", 3},
                                          {"Maps", 3},
                                          {"Web", 7},
                                          {"System info", 14},
                                          {"System settings", 9},
                                          {"Files", 21},
                                          {"Productivity", 9},
                                          {"Apps", 5},
                                          {"Screen control", 3},
                                          {"Coding", 19}}));
    EXPECT_EQ(counted(rows, [](const CatalogTask &t) { return t.tool; }),
              // Ten of the script rows run their desktop's own programs here.
              (std::map<std::string, int>{{"bash", 63},
                                          {"run_applescript", 8},
                                          {"open_app", 14},
                                          {"str_replace_based_edit_tool", 5},
                                          {"run_shortcut", 1},
                                          {"computer.cursor_position", 1},
                                          {"computer.screenshot", 1}}));
    EXPECT_EQ(counted(rows,
                      [](const CatalogTask &t) {
                          switch (t.check.kind) {
                          case Kind::outputContains:
                              return std::string("contains");
                          case Kind::outputMatches:
                              return std::string("matches");
                          case Kind::custom:
                              return std::string(t.check.routine ? "custom" : "custom without");
                          case Kind::succeeds:
                              return std::string("succeeds");
                          }
                          return std::string();
                      }),
              (std::map<std::string, int>{
                  // frontmost-app, timezone and calendar-list judge what they read rather than
                  // passing on anything; clipboard-roundtrip, quit-app, the settings rows, say,
                  // running-apps and npm-install match their own line, not a word that an error
                  // can hold too.
                  {"contains", 57},
                  {"matches", 27},
                  {"succeeds", 7},
                  {"custom", 2}}));

    std::vector<std::string> visible, cleaned, macOSOnly, declining;
    for (const CatalogTask &task : rows) {
        EXPECT_EQ(task.input.kind(), JSONValue::Kind::object) << task.id;
        if (task.visible)
            visible.push_back(task.id);
        if (task.needsMacOS)
            macOSOnly.push_back(task.id);
        if (task.mayDecline)
            declining.push_back(task.id);
        if (!task.cleanup.empty()) {
            cleaned.push_back(task.id);
            ASSERT_EQ(task.cleanup.size(), 1u) << task.id;
            // The calendar folder and the editor's window are undone by the shell here.
            const bool shell = task.id == "calendar-event" || task.id == "open-textedit-file";
            EXPECT_EQ(task.cleanup[0].tool, shell ? "bash" : "run_applescript") << task.id;
            EXPECT_TRUE(task.cleanup[0].input.string(shell ? "command" : "script")) << task.id;
        }
    }
    EXPECT_THAT(visible,
                ElementsAre("yt-play", "yt-search", "maps-directions", "maps-place", "apple-maps",
                            "google-search", "open-gmail-web", "open-calendar-web", "wikipedia",
                            "translate", "reveal-finder", "open-calculator", "open-textedit-file",
                            "quit-app", "computer-type-textedit"));
    EXPECT_THAT(cleaned, ElementsAre("reminder", "note", "calendar-event", "open-calculator",
                                     "open-textedit-file"));
    // Only the colour scheme (where the settings are not the desktop's) and the clipboard row
    // (which takes something of the user's that it could not always hand back) may decline; only
    // the clipboard row needs to ask the desktop before it runs.
    EXPECT_THAT(declining, ElementsAre("dark-mode", "clipboard-roundtrip"));
    std::vector<std::string> lookingFirst;
    for (const CatalogTask &task : rows)
        if (task.precheck)
            lookingFirst.push_back(task.id);
    EXPECT_THAT(lookingFirst, ElementsAre("clipboard-roundtrip"));
    // Only what drives the Mac's own apps and their data is skipped here.
    EXPECT_THAT(macOSOnly,
                ElementsAre("music-state", "reminder", "reminders-list", "note", "contacts-count",
                            "mail-accounts", "safari-tabs", "chrome-tabs", "shortcuts-list"));
}

TEST(TaskCatalog, PutsTheSandboxIntoTheRowsThatWorkInIt)
{
    const std::vector<CatalogTask> rows = TaskCatalog::all(kSandbox);
    std::vector<std::string> inSandbox;
    for (const CatalogTask &task : rows) {
        if (task.input.jsonString().find(kSandbox) != std::string::npos)
            inSandbox.push_back(task.id);
    }
    std::vector<std::string> expected;
    for (const CatalogTask &task : rows) {
        const bool files = task.category == "Files" && task.id != "largest-files" &&
                           task.id != "recent-downloads" && task.id != "spotlight";
        const bool coding = task.category == "Coding" && task.id != "open-in-vscode";
        // The calendar row writes down in the sandbox what it makes outside it.
        if (files || coding || task.id == "open-textedit-file" || task.id == "calendar-event")
            expected.push_back(task.id);
    }
    EXPECT_EQ(inSandbox, expected);

    EXPECT_EQ(command(rows, "mkdir"),
              "mkdir -p '/tmp/ondrix sandbox/Invoices' && ls -d '/tmp/ondrix sandbox/Invoices'");
    EXPECT_EQ(occurrences(command(rows, "git-init"), "'/tmp/ondrix sandbox/landing-page'"), 2u);
    EXPECT_EQ(*row(rows, "write-html").input.string("path"),
              "/tmp/ondrix sandbox/landing-page/index.html");
    EXPECT_EQ(*row(rows, "python-test").input.string("command"),
              "cd '/tmp/ondrix sandbox/py-tool' && python3 calc.py 2>&1 | tail -3");
    EXPECT_EQ(*row(rows, "node-server").input.string("path"),
              "/tmp/ondrix sandbox/node-api/server.js");

    // The editor's files are the Part's exact texts.
    EXPECT_EQ(graphemeCount(*row(rows, "python-script").input.string("file_text")), 232u);
    EXPECT_EQ(graphemeCount(*row(rows, "node-server").input.string("file_text")), 264u);
}

TEST(TaskCatalog, QuotesTheSandboxForEachTextItLandsIn)
{
    // A quote would end the shell's quoting, and a double quote the script's string.
    const std::string sandbox = "/tmp/it's \"here\" \\ $(touch x)";
    const std::vector<CatalogTask> rows = TaskCatalog::all(sandbox);
    const std::string shell = "/tmp/it'\\''s \"here\" \\ $(touch x)";
    EXPECT_EQ(command(rows, "mkdir"),
              "mkdir -p '" + shell + "/Invoices' && ls -d '" + shell + "/Invoices'");
    EXPECT_EQ(command(rows, "trash"),
              "osascript -e 'tell application \"Finder\" to delete POSIX file "
              "\"/tmp/it'\\''s \\\"here\\\" \\\\ $(touch x)/todo.docx\"' >/dev/null 2>&1 || rm '" +
                  shell + "/todo.docx'; ls '" + shell + "'");
    EXPECT_THAT(command(rows, "node-init"), HasSubstr("mkdir -p '" + shell + "/node-api' && "));
    // The editor takes paths as they are.
    EXPECT_EQ(*row(rows, "edit-html").input.string("path"), sandbox + "/landing-page/index.html");
    EXPECT_EQ(*row(rows, "open-textedit-file").input.string("target"), sandbox + "/todo.txt");
}

TEST(TaskCatalog, DrawsAFourDigitMarkerForEveryCatalogue)
{
    std::set<std::string> markers;
    for (int i = 0; i < 6; ++i) {
        const std::vector<CatalogTask> rows = TaskCatalog::all(kSandbox);
        const std::string marker = markerOf(rows);
        EXPECT_THAT(marker, testing::MatchesRegex("Ondrix check [1-9][0-9][0-9][0-9]"));
        markers.insert(marker);
        // The calendar's event carries the marker as its title, in a file named for it.
        const CatalogTask &event = row(rows, "calendar-event");
        EXPECT_THAT(*event.input.string("command"), HasSubstr("'" + marker + "'"));
        EXPECT_THAT(event.check.texts, ElementsAre("SUMMARY:" + marker));
        const std::string file = "ondrix-check-" + marker.substr(13) + ".ics";
        EXPECT_THAT(*event.input.string("command"), HasSubstr(file));
        EXPECT_THAT(*event.cleanup.at(0).input.string("command"),
                    HasSubstr("-name '" + file + "' -exec rm -f"));
        for (const char *id : {"reminder", "note"}) {
            const CatalogTask &task = row(rows, id);
            EXPECT_THAT(*task.input.string("script"), HasSubstr("\"" + marker + "\"")) << id;
            EXPECT_THAT(task.check.texts, ElementsAre(marker)) << id;
            EXPECT_THAT(*task.cleanup.at(0).input.string("script"), HasSubstr("\"" + marker + "\""))
                << id;
        }
    }
    // Six draws of 9000 values are all equal with a chance of 1 in 9000^5.
    EXPECT_GT(markers.size(), 1u);
}

TEST(TaskCatalog, TrashCheckLooksForTheConvertedFile)
{
    const struct
    {
        std::string output;
        std::optional<std::string> message;
    } cases[] = {
        {"Invoices\ninvoices.zip\ntodo.docx\ntodo.txt\n", "file still there"},
        {"Invoices\ninvoices.zip\ntodo.txt\n", std::nullopt},
        {"TODO.DOCX\n", std::nullopt},
        // Only the listing counts: a complaint names the file too.
        {"rm: cannot remove '/tmp/s/todo.docx': No such file or directory\nInvoices\ntodo.txt\n",
         "file was missing: there was no todo.docx to move"},
        {"Invoices\nold todo.docx notes\n", std::nullopt},
    };
    // The catalogue is kept: the row found in it is a reference into it.
    const std::vector<CatalogTask> rows = TaskCatalog::all(kSandbox);
    const CatalogTask &trash = row(rows, "trash");
    for (const auto &c : cases) {
        EXPECT_EQ(TaskCatalog::trashCheck(c.output), c.message) << c.output;
        EXPECT_EQ(trash.check.routine(c.output, {}), c.message) << c.output;
    }
}

TEST(TaskResult, WritesItsKeysInFieldOrderAndReadsThemBack)
{
    const TaskResult result{"zip",  "Files", "Zip the Invoices folder",
                            "bash", "pass",  "invoices.zip \u23CE done"};
    EXPECT_EQ(toOrderedJSON(result).jsonString(false),
              "{\"id\":\"zip\",\"category\":\"Files\",\"request\":\"Zip the Invoices folder\","
              "\"tool\":\"bash\",\"status\":\"pass\",\"detail\":\"invoices.zip \u23CE done\"}");
    JSONValue json = JSONValue::parse(toOrderedJSON(result).jsonString());
    json.set("extra", 1);
    EXPECT_EQ(taskResultFromJSON(json), result);
    json.set("detail", 3);
    EXPECT_THROW(taskResultFromJSON(json), Error);
}
