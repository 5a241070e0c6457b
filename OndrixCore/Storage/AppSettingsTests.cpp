/*
 * Checks the settings record through its public surface: default construction, the two derived
 * agent configurations, and the JSON reader and writer. The reader tests go through whole
 * documents, so a key's fallback is judged together with its effect on the neighbouring keys. Two
 * defaults are not constants, the user ID and the locale; tests that compare whole records
 * therefore copy the ID across first, and the defaults test fixes the environment before it builds
 * a record.
 */
#include "OndrixCore/Foundation/Text.h"
#include "OndrixCore/Storage/AppSettings.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace ondrix {
namespace {

// Parses and decodes in one call. The texts given to it here are well-formed JSON, so an expected
// DecodingError concerns the shape of the document and not its syntax.
AppSettings decode(const std::string &text)
{
    return fromJSON<AppSettings>(JSONValue::parse(text));
}

// Checks the form only, as the value is random: 7 characters of prefix plus the 36 of a hyphenated
// UUID, 43 in all, with no upper-case letter. "ondrix-fixed" has 12 characters and fails, which
// lets the fallback test tell a new ID from the one in its good document.
bool looksGenerated(const std::string &id)
{
    return id.size() == 7 + 36 && id.rfind("ondrix-", 0) == 0 && lowercased(id) == id;
}

TEST(AppSettings, DefaultsFollowTheTableWithAFreshUserIDEachTime)
{
    // In POSIX, LC_ALL and LC_MESSAGES take precedence over LANG. Both are overridden so that the
    // locale of the machine running the tests cannot decide the result.
    test::ScopedEnv all("LC_ALL", nullptr);
    test::ScopedEnv messages("LC_MESSAGES", nullptr);
    test::ScopedEnv lang("LANG", "de_DE.UTF-8");
    // Must come after the environment is set, because the constructor reads the locale.
    const AppSettings s;
    EXPECT_EQ(s.model, "claude-opus-5");
    EXPECT_EQ(s.companionEffort, Effort::medium);
    EXPECT_EQ(s.backgroundEffort, Effort::high);
    EXPECT_TRUE(s.enableWebSearch && s.followCursor && s.showCompanionWhenIdle);
    EXPECT_EQ(s.askHotkey, HotkeySpec::ask);
    EXPECT_EQ(s.dictateHotkey, HotkeySpec::dictate);
    EXPECT_EQ(s.lookHotkey, HotkeySpec::lookAtScreen);
    EXPECT_EQ(s.dictationInsertMode, DictationInsertMode::paste);
    EXPECT_FALSE(s.dictationCleanup);
    // The codeset is dropped: "de_DE.UTF-8" gives "de_DE".
    EXPECT_EQ(s.dictationLocale, "de_DE");
    EXPECT_TRUE(looksGenerated(s.composioUserID)) << s.composioUserID;
    EXPECT_TRUE(s.autoApproveTools.empty() && s.editableFolders.empty() &&
                s.completedGuideSteps.empty());
    EXPECT_EQ(s.userName, "");
    EXPECT_FALSE(s.hasCompletedOnboarding || s.launchAtLogin || s.hideGettingStarted);
    EXPECT_EQ(s.maxConcurrentTasks, 3);
    EXPECT_EQ(s.codingWorkspace, "~/OndrixProjects");
    EXPECT_TRUE(s.allowComputerControl);
    EXPECT_EQ(s.customProviderBaseURL, "");

    EXPECT_NE(AppSettings().composioUserID, s.composioUserID);
    // Changed after `s` was built: a later record must see the new value, so a locale cached for
    // the process would fail here.
    test::ScopedEnv later("LANG", "fr_CA.UTF-8");
    EXPECT_EQ(AppSettings().dictationLocale, "fr_CA");
}

TEST(AppSettings, DerivesTheCompanionAndBackgroundConfigurations)
{
    AppSettings s;
    EXPECT_EQ(s.companionConfiguration(),
              (AgentConfiguration{"claude-opus-5", Effort::medium, 16000, true, 25}));
    EXPECT_EQ(s.backgroundConfiguration(),
              (AgentConfiguration{"claude-opus-5", Effort::high, 64000, true, 60}));
    // The two efforts get different values, so a mix-up between the configurations would show. The
    // token and step limits must stay as they were, since no setting feeds them.
    s.model = "openai:gpt-5";
    s.companionEffort = Effort::low;
    s.backgroundEffort = Effort::max;
    s.enableWebSearch = false;
    EXPECT_EQ(s.companionConfiguration(),
              (AgentConfiguration{"openai:gpt-5", Effort::low, 16000, false, 25}));
    EXPECT_EQ(s.backgroundConfiguration(),
              (AgentConfiguration{"openai:gpt-5", Effort::max, 64000, false, 60}));
}

TEST(AppSettings, EncodesEveryKeyAndReadsItBack)
{
    AppSettings s;
    s.model = "gemini:gemini-3-pro";
    s.companionEffort = Effort::xhigh;
    s.followCursor = false;
    // Key code 0 is a real key, not a mark for "none", and must survive the round trip. The
    // modifiers are bits: 256 | 512 gives the 768 expected below.
    s.askHotkey = HotkeySpec{0, HotkeySpec::kCommand | HotkeySpec::kShift};
    s.dictationInsertMode = DictationInsertMode::clipboardOnly;
    s.dictationCleanup = true;
    s.autoApproveTools = {"bash", "apps_execute"};
    s.userName = "Ada";
    s.maxConcurrentTasks = 8;
    // Deliberately not in alphabetical order: this list must keep the user's order, which a sorted
    // set would lose.
    s.editableFolders = {"~/b", "~/a"};
    s.customProviderBaseURL = "http://127.0.0.1:1234/v1";
    s.completedGuideSteps = {"connect"};

    const JSONValue json = toJSON(s);
    // Keys still at their defaults are written too. A new setting changes this count.
    EXPECT_EQ(json.objectPointer()->size(), 24u);
    EXPECT_EQ(*json.find("askHotkey"), JSONValue::object({{"keyCode", 0}, {"modifiers", 768}}));
    EXPECT_EQ(*json.find("companionEffort"), JSONValue("xhigh"));
    EXPECT_EQ(*json.find("dictationInsertMode"), JSONValue("clipboardOnly"));
    EXPECT_EQ(*json.find("maxConcurrentTasks"), JSONValue(8));
    EXPECT_EQ(*json.find("editableFolders"), JSONValue::array({"~/b", "~/a"}));
    // Compares all fields, including the generated user ID: if that key were lost, decoding would
    // make a different ID and the records would differ.
    EXPECT_EQ(fromJSON<AppSettings>(json), s);
}

TEST(AppSettings, ABadValueFallsBackForItsKeyOnly)
{
    struct Case
    {
        // `badValue` is JSON source text, so a JSON string carries its own quotes: "\"4\"" is a
        // string, "2.5" a number.
        const char *key;
        const char *badValue;
    };
    // A list with one bad element falls back as a whole instead of losing that element. Key code
    // 4294967296 is 2^32, which would become the valid code 0 if cut to 32 bits. 1e300 counts as
    // unreadable and gives the default 3, not the upper limit 8.
    const Case cases[] = {
        {"model", "5"},
        {"model", "null"},
        {"companionEffort", "\"extreme\""},
        {"companionEffort", "\"Medium\""},
        {"backgroundEffort", "2"},
        {"enableWebSearch", "\"false\""},
        {"followCursor", "\"no\""},
        {"followCursor", "0"},
        {"showCompanionWhenIdle", "[]"},
        {"askHotkey", R"({"keyCode": 3})"},
        {"askHotkey", R"({"modifiers": 256})"},
        {"dictateHotkey", R"({"keyCode": -1, "modifiers": 256})"},
        {"dictateHotkey", R"({"keyCode": 1.5, "modifiers": 256})"},
        {"lookHotkey", R"({"keyCode": 4294967296, "modifiers": 256})"},
        {"lookHotkey", R"({"keyCode": "49", "modifiers": 256})"},
        {"lookHotkey", "49"},
        {"askHotkey", R"({"keyCode": 99999, "modifiers": 2048})"},
        {"askHotkey", R"({"keyCode": 128, "modifiers": 2048})"},
        {"dictateHotkey", R"({"keyCode": 49, "modifiers": 4294967295})"},
        {"dictateHotkey", R"({"keyCode": 49, "modifiers": 1024})"},
        {"lookHotkey", R"({"keyCode": 49, "modifiers": 0})"},
        // Keys that would still be typing everywhere: Shift+A, Shift+Space.
        {"askHotkey", R"({"keyCode": 0, "modifiers": 512})"},
        {"dictateHotkey", R"({"keyCode": 49, "modifiers": 512})"},
        // The program's own: Settings, Quit, Paste as Plain Text.
        {"askHotkey", R"({"keyCode": 43, "modifiers": 4096})"},
        {"lookHotkey", R"({"keyCode": 12, "modifiers": 4096})"},
        {"dictateHotkey", R"({"keyCode": 9, "modifiers": 6656})"},
        {"dictationInsertMode", "\"type\""},
        {"dictationCleanup", "1"},
        {"dictationLocale", "false"},
        {"composioUserID", "{}"},
        {"autoApproveTools", R"(["bash", 1])"},
        {"autoApproveTools", "\"bash\""},
        {"userName", "[\"Ada\"]"},
        {"hasCompletedOnboarding", "\"true\""},
        {"launchAtLogin", "null"},
        {"maxConcurrentTasks", "2.5"},
        {"maxConcurrentTasks", "\"4\""},
        {"maxConcurrentTasks", "1e300"},
        {"codingWorkspace", "7"},
        {"editableFolders", R"({"a": "b"})"},
        {"allowComputerControl", "\"yes\""},
        {"customProviderBaseURL", "true"},
        {"completedGuideSteps", "[null]"},
        {"hideGettingStarted", "{}"},
    };
    // Every other key holds a good non-default value that must still be read.
    const JSONValue good = JSONValue::parse(R"({
        "model": "xai:grok-5", "companionEffort": "low", "backgroundEffort": "max",
        "enableWebSearch": false, "followCursor": false, "showCompanionWhenIdle": false,
        "askHotkey": {"keyCode": 0, "modifiers": 256},
        "dictateHotkey": {"keyCode": 1, "modifiers": 2560},
        "lookHotkey": {"keyCode": 2, "modifiers": 4096},
        "dictationInsertMode": "clipboardOnly", "dictationCleanup": true,
        "dictationLocale": "sv_SE", "composioUserID": "ondrix-fixed",
        "autoApproveTools": ["bash"], "userName": "Ada", "hasCompletedOnboarding": true,
        "launchAtLogin": true, "maxConcurrentTasks": 5, "codingWorkspace": "/src",
        "editableFolders": ["/docs"], "allowComputerControl": false,
        "customProviderBaseURL": "http://127.0.0.1:1/v1", "completedGuideSteps": ["a"],
        "hideGettingStarted": true, "someFutureKey": 1})");
    const AppSettings allGood = fromJSON<AppSettings>(good);
    // Ends the test at once if the good document was not read, since the cases below build on it.
    ASSERT_EQ(allGood.model, "xai:grok-5");

    for (const auto &c : cases) {
        // A fresh copy per case, so one bad value cannot carry over into the next.
        JSONValue document = good;
        document.set(c.key, JSONValue::parse(c.badValue));
        const AppSettings read = fromJSON<AppSettings>(document);

        // Expected: the good settings with this one key at its default.
        JSONValue expectedJSON = toJSON(allGood);
        const AppSettings defaults;
        // Takes the default in its encoded form, so one loop serves fields of any type. For
        // maxConcurrentTasks "2.5", the good 5 becomes 3 here.
        expectedJSON.set(c.key, *toJSON(defaults).find(c.key));
        AppSettings expected = fromJSON<AppSettings>(expectedJSON);
        // `read` and `defaults` each generated their own ID, so the two can never be compared
        // directly. The form is checked, then the ID is copied so that the comparison below covers
        // the other fields.
        if (std::string(c.key) == "composioUserID") {
            EXPECT_TRUE(looksGenerated(read.composioUserID)) << read.composioUserID;
            expected.composioUserID = read.composioUserID;
        }
        EXPECT_EQ(read, expected) << c.key << " = " << c.badValue;
    }
}

TEST(AppSettings, TheTaskLimitIsBroughtIntoOneToEight)
{
    // Whole numbers are clamped (-4 to 1, 12 to 8), and "8.0" counts as whole. A fraction or a
    // string is not clamped or converted but gives the default 3.
    const std::pair<const char *, int64_t> cases[] = {
        {"0", 1}, {"-4", 1}, {"1", 1}, {"8.0", 8}, {"12", 8}, {"2.5", 3}, {"\"2\"", 3}};
    for (const auto &[value, expected] : cases) {
        EXPECT_EQ(
            decode(std::string(R"({"maxConcurrentTasks": )") + value + "}").maxConcurrentTasks,
            expected)
            << value;
    }
}

TEST(AppSettings, AnEmptyObjectGivesDefaultsAndAnythingButAnObjectFails)
{
    const AppSettings read = decode("{}");
    AppSettings expected;
    // Each record generates its own ID, so equality needs this copy.
    expected.composioUserID = read.composioUserID;
    EXPECT_EQ(read, expected);
    EXPECT_TRUE(looksGenerated(read.composioUserID));
    // Leniency applies to single keys; a document of another kind is an error, even null.
    for (const char *text : {"[]", "true", "null", "\"settings\"", "3"})
        EXPECT_THROW(decode(text), DecodingError) << text;
}

TEST(DictationInsertMode, ReadsOnlyItsTwoRawValues)
{
    EXPECT_EQ(kAllDictationInsertModes[0], DictationInsertMode::paste);
    EXPECT_EQ(kAllDictationInsertModes[1], DictationInsertMode::clipboardOnly);
    for (auto mode : kAllDictationInsertModes)
        EXPECT_EQ(dictationInsertModeFromString(toString(mode)), mode);
    // Matching is exact: neither different case nor a shortened name is accepted.
    EXPECT_FALSE(dictationInsertModeFromString("Paste"));
    EXPECT_FALSE(dictationInsertModeFromString("clipboard"));
}

} // namespace
} // namespace ondrix
