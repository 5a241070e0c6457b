// Reading messages from the Discord app's tree: the row descriptions and texts that make a
// message, the filter of interface texts, the newest message, and the whole read over a tree.

#include "OndrixSystem/Discord/DiscordConversationController.h"
#include "tests/support/FakeAccessibility.h"

#include <gtest/gtest.h>

namespace ondrix {
namespace {

using test::FakeElement;
using Controller = DiscordConversationController;

constexpr int64_t kProcess = 77;

std::string text(const char *value)
{
    return value;
}

// A controller over `content` in a Discord window titled "@Zed".
struct ReadingSetUp
{
    explicit ReadingSetUp(std::vector<AccessibleElementPtr> content,
                          std::vector<std::string> ignoredHandles = {})
    {
        const auto window =
            FakeElement::make({{"AXTitle", text("Zed — @Zed")}}, std::move(content));
        accessibility->applications[kProcess] =
            FakeElement::make({{"AXWindows", std::vector<AccessibleElementPtr>{window}}}, {window});
        windows->windows = {{1, "discord", std::string("Zed — @Zed"), kProcess}};
        Controller::Dependencies dependencies;
        dependencies.accessibility = accessibility;
        dependencies.windows = windows;
        dependencies.recognizer = std::make_shared<test::FakeRecognizer>();
        dependencies.input = std::make_shared<test::FakeInput>();
        dependencies.ownEvents = std::make_shared<SyntheticEventRecord>();
        dependencies.clipboard = std::make_shared<test::FakeClipboard>();
        dependencies.sleep = [](double, std::stop_token) {};
        dependencies.ignoredHandles = std::move(ignoredHandles);
        controller = std::make_unique<Controller>(std::move(dependencies));
    }

    std::shared_ptr<test::FakeAccessibility> accessibility =
        std::make_shared<test::FakeAccessibility>();
    std::shared_ptr<test::FakeWindows> windows = std::make_shared<test::FakeWindows>();
    std::unique_ptr<Controller> controller;
};

DiscordMessage message(std::string sender, std::string text, std::string fingerprint)
{
    return DiscordMessage{std::move(sender), std::move(text), std::move(fingerprint)};
}

TEST(DiscordMessageReading, RowDescriptionsGiveMessagesWithTheirTimes)
{
    struct Case
    {
        const char *description;
        const char *sender;
        std::optional<DiscordMessage> expected;
    };
    const Case cases[] = {
        {"Zed , hello there , 9:41", "Zed", message("Zed", "hello there", "Zed|9:41|hello there")},
        {"zed , hello there , 9:41", "Zed", message("Zed", "hello there", "Zed|9:41|hello there")},
        {"Zed , hello there , 9:41", "zed", message("zed", "hello there", "zed|9:41|hello there")},
        {"Zed , lunch at 12:30? , 12:31", "Zed",
         message("Zed", "lunch at 12:30?", "Zed|12:31|lunch at 12:30?")},
        {"Zed , one , two , 21:04", "Zed", message("Zed", "one , two", "Zed|21:04|one , two")},
        {"Zoë , ça va ? , 08:15", "ZOË", message("ZOË", "ça va ?", "ZOË|08:15|ça va ?")},
        {"Zed , Image , 9:41", "Zed", std::nullopt},
        {"Zed , image , 9:41", "Zed", std::nullopt},
        {"Zed , hello there 9:41", "Zed", std::nullopt},
        {"Zed ,   , 9:41", "Zed", std::nullopt},
        {"Zed , hello , 9:4", "Zed", std::nullopt},
        {"Zed , hello , 123:41", "Zed", std::nullopt},
        {"Ann , hello , 9:41", "Zed", std::nullopt},
        {"Zed, hello , 9:41", "Zed", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Controller::messageFromContainerDescription(c.description, c.sender), c.expected)
            << c.description << " from " << c.sender;
}

TEST(DiscordMessageReading, RowTextsGiveTheLastTextThatIsNoneOfTheRowsLabels)
{
    struct Case
    {
        FakeElement::Attributes texts; // description, title, value, help
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {{{"AXDescription", text("Zed")},
          {"AXTitle", text("hello there")},
          {"AXValue", text("9:41")}},
         "hello there"},
        {{{"AXDescription", text("Zed")},
          {"AXTitle", text("ok")},
          {"AXValue", text("Add reaction")},
          {"AXHelp", text("More")}},
         "ok"},
        {{{"AXDescription", text("Zed")}, {"AXTitle", text("Reply")}, {"AXValue", text("FORWARD")}},
         std::nullopt},
        {{{"AXDescription", text("Zed")}, {"AXTitle", text("Monday, March 3")}}, std::nullopt},
        {{{"AXDescription", text("Zed")}, {"AXTitle", text("sUNDAY, 9 June")}}, std::nullopt},
        {{{"AXDescription", text("Zed")}, {"AXTitle", text("Sunday plans")}}, "Sunday plans"},
        {{{"AXDescription", text("Zed")}, {"AXTitle", text("21:04")}}, std::nullopt},
        {{{"AXDescription", text("Zed")}, {"AXTitle", text("a")}}, std::nullopt},
        {{{"AXDescription", text("hello")}, {"AXTitle", text("zed")}}, std::nullopt},
        {{{"AXDescription", text("Zed")}}, std::nullopt},
    };
    for (const Case &c : cases) {
        const auto row = FakeElement::make(c.texts);
        EXPECT_EQ(Controller::messageText(*row, "Zed"), c.expected)
            << Controller::textValues(*row).size() << " texts, first "
            << Controller::textValues(*row).front();
    }
}

TEST(DiscordMessageReading, TheNewestMessageHasTheLatestTimeOfDay)
{
    const auto at = [](const char *time, const char *text) {
        return message("Zed", text, std::string("Zed|") + time + "|" + text);
    };
    const auto untimed = [](const char *text) {
        return message("Zed", text, std::string("Zed\x1f") + text);
    };
    struct Case
    {
        std::vector<DiscordMessage> messages;
        std::optional<DiscordMessage> newest;
    };
    const Case cases[] = {
        {{at("21:04", "evening"), at("09:05", "morning")}, at("21:04", "evening")},
        {{at("09:05", "morning"), at("21:04", "evening")}, at("21:04", "evening")},
        {{at("9:41", "first"), at("9:41", "second")}, at("9:41", "second")},
        {{at("10:00", "timed"), untimed("untimed later")}, at("10:00", "timed")},
        {{untimed("one"), untimed("two")}, untimed("two")},
        {{message("", "x", "|9:41|x"), message("", "y", "|y|z")}, message("", "y", "|y|z")},
        {{}, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Controller::newestMessage(c.messages), c.newest);
}

TEST(DiscordMessageReading, OnlyTextsThatReadAsMessagesPass)
{
    ReadingSetUp plain({});
    ReadingSetUp ignoring({}, {"@ZedFan"});
    struct Case
    {
        const char *text;
        bool passes;
        bool passesIgnoring;
    };
    const Case cases[] = {
        {"ok", true, true},
        {"  hi \n", true, true},
        {"k", false, false},
        {"😀😀", false, false},
        {"é!", false, false},
        {"42!", false, false},
        {"you can Show Less of this", false, false},
        {"Ondrix: done", false, false},
        {"look at this GIF", false, false},
        {"thanks @zedfan for the tip", true, false},
    };
    for (const Case &c : cases) {
        const DiscordMessage candidate = message("Zed", c.text, "Zed|1:00|x");
        EXPECT_EQ(plain.controller->isReadableMessage(candidate), c.passes) << c.text;
        EXPECT_EQ(ignoring.controller->isReadableMessage(candidate), c.passesIgnoring) << c.text;
    }
}

TEST(DiscordMessageReading, LatestIncomingPrefersDescribedRowsAndSkipsInterfaceTexts)
{
    const auto row = [](const char *description) {
        return FakeElement::make({{"AXDescription", text(description)}});
    };
    const auto texts = [](const char *first, const char *second, const char *third) {
        return FakeElement::make(
            {{"AXDescription", text(first)}, {"AXTitle", text(second)}, {"AXValue", text(third)}});
    };
    struct Case
    {
        const char *label;
        std::vector<AccessibleElementPtr> content;
        std::optional<DiscordMessage> latest;
    };
    const Case cases[] = {
        {"described rows",
         {row("  Zed , first , 9:05\n"), row("Zed , second , 21:04"), row("Zed , third , 10:00"),
          row("Zed , show less , 23:59"), texts("Zed", "from texts", "23:58")},
         message("Zed", "second", "Zed|21:04|second")},
        {"rows of texts only",
         {texts("zed", "how are you", "10:02"), texts("Ann", "not from Zed", "10:03"),
          texts("Zed", "later one", "10:05"), texts("Zed", "x", "10:06")},
         message("Zed", "later one",
                 "Zed\x1f"
                 "later one\x1f"
                 "10:05")},
        {"a described row that is all interface falls back to texts",
         {row("Zed , Image , 9:05"), row("Zed , gif , 9:06"), texts("Zed", "real words", "9:07")},
         message("Zed", "real words",
                 "Zed\x1freal words\x1f"
                 "9:07")},
        {"nothing from Zed", {row("Ann , hello , 9:41"), texts("Ann", "hi", "9:42")}, std::nullopt},
    };
    for (const Case &c : cases) {
        ReadingSetUp setUp(c.content);
        EXPECT_EQ(setUp.controller->latestIncoming("Zed"), c.latest) << c.label;
    }
}

} // namespace
} // namespace ondrix
