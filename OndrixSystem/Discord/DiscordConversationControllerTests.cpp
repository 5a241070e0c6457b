// The Discord controller on an injected tree: fake accessibility elements, windows, input and
// clipboard, and a fake script runner that records what it was given.

#include "OndrixSystem/Discord/DiscordConversationController.h"
#include "tests/support/FakeAccessibility.h"
#include "tests/support/FakeProgram.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace ondrix {
namespace {

using test::FakeElement;

// The one process id shared by the fake window list and the fake application table; a Discord
// window reaches its tree only if both use it.
constexpr int64_t kProcess = 4242;

// Attribute values are variants that also hold bools, elements and lists. Turning a literal into a
// std::string first makes sure that it is stored as text.
std::string text(const char *value)
{
    return value;
}

class DiscordControllerTest : public ::testing::Test
{
protected:
    // The script runner: `body` is shell code run after the fake has recorded its input.
    void useRunner(const std::string &body)
    {
        // emplace destroys any earlier fake before it builds the next, so a test may call this
        // once per case.
        runner.emplace(dir.path(), "osascript", body);
        runnerPath = runner->path();
    }

    // False as well when useRunner was never called, so on its own it proves nothing unless the
    // test installed a runner that could have run.
    bool scriptRan() const { return runner && runner->arguments().has_value(); }

    // Each call builds a new controller around the same shared fakes, so a test can still change a
    // title or read a record afterwards. The runner path is taken at this moment, so useRunner has
    // to come first.
    std::unique_ptr<DiscordConversationController> controller(std::vector<std::string> ignored = {})
    {
        DiscordConversationController::Dependencies dependencies;
        dependencies.accessibility = accessibility;
        dependencies.windows = windows;
        dependencies.recognizer = recognizer;
        dependencies.input = input;
        dependencies.ownEvents = ownEvents;
        dependencies.clipboard = clipboard;
        dependencies.scriptRunner = runnerPath;
        // Returns at once instead of waiting, and ignores the stop token. The hook runs after the
        // wait has been recorded, so sleeps.size() inside onSleep already counts the current wait.
        // The lambda holds `this`, so the controller must not outlive the fixture.
        dependencies.sleep = [this](double seconds, std::stop_token) {
            sleeps.push_back(seconds);
            if (onSleep)
                onSleep();
        };
        dependencies.ignoredHandles = std::move(ignored);
        return std::make_unique<DiscordConversationController>(std::move(dependencies));
    }

    // Discord running with one window (titled `title`) holding `content`.
    std::shared_ptr<FakeElement> showDiscord(const std::string &title,
                                             std::vector<AccessibleElementPtr> content = {})
    {
        // Kept in a member so that an onSleep hook can retitle the window in the middle of an
        // operation, which is how the tests make a conversation open.
        window = FakeElement::make({{"AXRole", text("AXWindow")}, {"AXTitle", title}},
                                   std::move(content));
        // The one window is reachable as a listed window, as the focused window and as a child, so
        // a reader that didn't merge them would meet it more than once.
        application = FakeElement::make({{"AXRole", text("AXApplication")},
                                         {"AXWindows", std::vector<AccessibleElementPtr>{window}},
                                         {"AXFocusedWindow", AccessibleElementPtr(window)}},
                                        {window});
        accessibility->applications[kProcess] = application;
        // The first entry belongs to another class and to process 99, which has no application
        // element, so the controller must look past the first window in the list.
        windows->windows = {{7, "Navigator", std::string("Browser"), 99},
                            {8, DiscordConversationController::kWindowClass, title, kProcess}};
        return window;
    }

    test::TempDir dir;
    std::optional<test::FakeProgram> runner;
    // Uses dir, so it must stay declared after it: members are initialised in declaration order.
    // The fixture creates no program here, so a test without useRunner has no script to fall back
    // on.
    std::string runnerPath = (dir.path() / "no-such-runner").string();
    std::shared_ptr<test::FakeAccessibility> accessibility =
        std::make_shared<test::FakeAccessibility>();
    std::shared_ptr<test::FakeWindows> windows = std::make_shared<test::FakeWindows>();
    std::shared_ptr<test::FakeRecognizer> recognizer = std::make_shared<test::FakeRecognizer>();
    std::shared_ptr<test::FakeInput> input = std::make_shared<test::FakeInput>();
    std::shared_ptr<SyntheticEventRecord> ownEvents = std::make_shared<SyntheticEventRecord>();
    std::shared_ptr<test::FakeClipboard> clipboard = std::make_shared<test::FakeClipboard>();
    std::vector<double> sleeps;
    std::function<void()> onSleep;
    std::shared_ptr<FakeElement> window;
    std::shared_ptr<FakeElement> application;
};

// MARK: Reading the tree

TEST_F(DiscordControllerTest, ChildrenAreMergedAcrossTheFourAttributesEachElementOnce)
{
    // Two handles of one element (same identity) are one child, whichever attribute names it.
    const auto a = FakeElement::make({}, {}, "a");
    const auto b = FakeElement::make({}, {}, "b");
    const auto c = FakeElement::make({}, {}, "c");
    const auto d = FakeElement::make({}, {}, "d");
    FakeElement element;
    // AXChildren gives a and b; the navigation order adds only c, because its "b" is a second
    // handle of a known element; the text value adds nothing; AXContents repeats "a" and adds d.
    element.attributes = {
        {"AXChildren", std::vector<AccessibleElementPtr>{a, b}},
        {"AXChildrenInNavigationOrder",
         std::vector<AccessibleElementPtr>{FakeElement::make({}, {}, "b"), c}},
        {"AXVisibleChildren", text("not a list")},
        {"AXContents", std::vector<AccessibleElementPtr>{FakeElement::make({}, {}, "a"), d}},
    };
    // The expected list holds the handles seen first, in the order in which the attributes are
    // read, and not the later duplicates.
    EXPECT_EQ(DiscordConversationController::children(element),
              (std::vector<AccessibleElementPtr>{a, b, c, d}));
}

TEST_F(DiscordControllerTest, WalkGoesDepthFirstAndStopsBelowTheDepthLimit)
{
    // The tree is R at depth 0, A and B at 1, A1 below A at 2 and A11 below A1 at 3, one level
    // past the limit of 2 used for the walk.
    const auto leaf = FakeElement::make({{"AXDescription", text("A11")}});
    const auto a1 =
        FakeElement::make({{"AXDescription", text("A1")}, {"AXRole", text("AXLink")}}, {leaf});
    const auto a = FakeElement::make({{"AXDescription", text("A")}}, {a1});
    const auto b = FakeElement::make({{"AXDescription", text("B")}, {"AXRole", text("AXLink")}});
    const auto root = FakeElement::make({{"AXDescription", text("R")}}, {a, b});

    std::vector<std::pair<std::string, int>> visited;
    DiscordConversationController::walk(root, 0, 2, [&](const AccessibleElementPtr &e, int depth) {
        visited.emplace_back(DiscordConversationController::stringAttribute(*e, "AXDescription"),
                             depth);
    });
    // B comes after A1 although it is shallower, because A's whole subtree is finished first. The
    // limit is inclusive: depth 2 is visited, depth 3 is not.
    EXPECT_EQ(visited,
              (std::vector<std::pair<std::string, int>>{{"R", 0}, {"A", 1}, {"A1", 2}, {"B", 1}}));

    const auto isLink = [](AccessibleElement &e) {
        return DiscordConversationController::stringAttribute(e, "AXRole") == "AXLink";
    };
    // With limit 2 the deeper A1 wins, since depth-first order meets it before B. Limit 1 hides A1
    // and leaves B. Limit 0 looks at the root alone, which has no role, so the result is null.
    EXPECT_EQ(DiscordConversationController::firstElement(root, 0, 2, isLink), a1);
    EXPECT_EQ(DiscordConversationController::firstElement(root, 0, 1, isLink), b);
    EXPECT_EQ(DiscordConversationController::firstElement(root, 0, 0, isLink), nullptr);
}

TEST_F(DiscordControllerTest, InspectTextListsEachElementsTextsTrimmedAndOnce)
{
    struct Case
    {
        FakeElement::Attributes attributes;
        const char *line; // nullptr: the element has no line
    };
    // Texts are trimmed before they are compared, so "  Zed \n" and "Zed" merge into one. The
    // comparison heeds capitals, so "Hi" and "hi" both stay. Empty text, pure white space and a
    // value that isn't text add nothing, and an element left with no text gets no line at all.
    const Case cases[] = {
        {{{"AXDescription", text("  Zed \n")}, {"AXTitle", text("Zed")}}, "Zed"},
        {{{"AXDescription", text("Zed")},
          {"AXTitle", text("Friends")},
          {"AXValue", text("hi")},
          {"AXHelp", text("tip")}},
         "Zed | Friends | hi | tip"},
        {{{"AXDescription", text("Hi")}, {"AXValue", text("hi")}}, "Hi | hi"},
        {{{"AXTitle", text("")}, {"AXValue", text(" \t\n")}, {"AXHelp", true}}, nullptr},
        {{{"AXValue", text("last")}, {"AXHelp", text("last")}}, "last"},
    };
    std::vector<AccessibleElementPtr> elements;
    std::vector<std::string> expected;
    for (const Case &c : cases) {
        elements.push_back(FakeElement::make(c.attributes));
        if (c.line)
            expected.push_back(c.line);
    }
    showDiscord("Friends", elements);
    // The window is visited before its content, so its title leads. The application element has no
    // text of its own here and adds no line.
    expected.insert(expected.begin(), "Friends"); // the window's own title
    EXPECT_EQ(controller()->inspectText(), expected);
}

TEST_F(DiscordControllerTest, InspectTextReadsEighteenLevelsBelowTheApp)
{
    AccessibleElementPtr chain;
    // Counts down because an element takes its children when it is made: the deepest, level 21,
    // has to exist before level 20 can hold it.
    for (int level = 21; level >= 2; --level) {
        std::vector<AccessibleElementPtr> below;
        if (chain)
            below.push_back(chain);
        chain = FakeElement::make({{"AXDescription", "level " + std::to_string(level)}}, below);
    }
    showDiscord("Friends", {chain}); // the app is level 0, its window level 1
    const std::vector<std::string> lines = controller()->inspectText();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "Friends");
    EXPECT_EQ(lines.back(), "level 18");
    // The window at level 1 gives "Friends" and levels 2 to 18 give 17 more lines, 18 in all.
    // Levels 19 to 21 lie below the limit and are missing.
    EXPECT_EQ(lines.size(), 18u);
}

TEST_F(DiscordControllerTest, ConversationIsOpenWhenAWindowTitleHoldsTheAtName)
{
    const auto titled = [](const char *title) {
        return FakeElement::make({{"AXTitle", text(title)}});
    };
    struct Case
    {
        const char *label;
        FakeElement::Attributes app;
        bool open;
    };
    // The name counts only with its "@" and in whatever capitals. The focused window is a fallback
    // for an unreadable window list, not an addition: in the second case the list can be read, so
    // the focused "@Zed" is not consulted.
    const Case cases[] = {
        {"a later window, other capitals",
         {{"AXWindows", std::vector<AccessibleElementPtr>{titled("Friends"), titled("DM — @zed")}}},
         true},
        {"no window holds it",
         {{"AXWindows", std::vector<AccessibleElementPtr>{titled("Zed")}},
          {"AXFocusedWindow", AccessibleElementPtr(titled("@Zed"))}},
         false},
        {"windows unreadable, the focused one holds it",
         {{"AXFocusedWindow", AccessibleElementPtr(titled("Friends — @Zed"))}},
         true},
        {"windows unreadable, nothing focused", {}, false},
    };
    for (const Case &c : cases) {
        accessibility->applications[kProcess] = FakeElement::make(c.app);
        // This entry only leads the controller to the process. Its title "x" holds no name, so a
        // positive answer can come only from the accessibility tree.
        windows->windows = {{8, "discord", std::string("x"), kProcess}};
        EXPECT_EQ(controller()->conversationIsOpen("Zed"), c.open) << c.label;
    }
}

// MARK: Failures before the tree

TEST_F(DiscordControllerTest, WithoutAccessibilityEveryOperationStopsBeforeTouchingDiscord)
{
    useRunner("exit 0");
    // The title already holds "@Zed" and the app is present, so the missing permission is the only
    // thing that can stop these operations.
    showDiscord("Friends — @Zed");
    accessibility->trusted = false;
    auto discord = controller();
    EXPECT_FALSE(discord->canControl());
    const std::vector<std::pair<const char *, std::function<void()>>> operations = {
        {"open", [&] { discord->openDirectMessage("Zed"); }},
        {"send", [&] { discord->send("hello", "Zed"); }},
        {"inspect", [&] { discord->inspectText(); }},
        {"latest", [&] { discord->latestIncoming("Zed"); }},
    };
    for (const auto &[label, operation] : operations) {
        try {
            operation();
            // ADD_FAILURE lets the loop go on to the remaining operations, where FAIL would return
            // from the test at the first one.
            ADD_FAILURE() << label << " did not throw";
        } catch (const DiscordConversationError &error) {
            EXPECT_EQ(error.kind(), DiscordConversationError::Kind::accessibilityNotGranted);
            EXPECT_EQ(error.description(),
                      DiscordConversationError::accessibilityNotGranted().description())
                << label;
        }
    }
    // Zero lookups shows that the permission is checked before the application element is even
    // asked for.
    EXPECT_EQ(accessibility->applicationLookups, 0);
    EXPECT_FALSE(scriptRan());
    EXPECT_TRUE(input->posted.empty());
}

// Both titles hold "@Zed", so a title alone must not identify the app. "Discordant" would pass a
// prefix match that ignores capitals, so the class has to match as a whole, and a window without a
// process id can't lead to a tree.
TEST_F(DiscordControllerTest, WithoutTheAppEveryOperationSaysDiscordIsNotRunning)
{
    useRunner("exit 0");
    // A window of another class, and one of the right class that names no process.
    windows->windows = {{7, "Discordant", std::string("@Zed"), 10},
                        {8, "discord", std::string("@Zed"), std::nullopt}};
    auto discord = controller();
    const std::vector<std::pair<const char *, std::function<void()>>> operations = {
        {"open", [&] { discord->openDirectMessage("Zed"); }},
        {"send", [&] { discord->send("hello", "Zed"); }},
        {"inspect", [&] { discord->inspectText(); }},
        {"latest", [&] { discord->latestIncoming("Zed"); }},
    };
    for (const auto &[label, operation] : operations) {
        try {
            operation();
            ADD_FAILURE() << label << " did not throw";
        } catch (const DiscordConversationError &error) {
            EXPECT_EQ(error.description(), "Discord is not running.") << label;
        }
    }
    EXPECT_FALSE(scriptRan());
}

// MARK: Opening a conversation

TEST_F(DiscordControllerTest, OpeningAnOpenConversationPressesNothingAndRunsNoScript)
{
    useRunner("exit 0");
    const auto link = FakeElement::make(
        {{"AXRole", text("AXLink")}, {"AXDescription", text("Zed (direct message)")}});
    // The press would succeed if it were tried, so the empty `performed` list below means that no
    // press was attempted.
    link->onPerform = [](const std::string &) { return AXError::success; };
    showDiscord("Friends — @Zed", {link});

    controller()->openDirectMessage("zed");
    EXPECT_TRUE(link->performed.empty());
    EXPECT_FALSE(scriptRan());
    // No wait either: the conversation is checked once before anything is pressed, and that check
    // already succeeds.
    EXPECT_TRUE(sleeps.empty());
}

TEST_F(DiscordControllerTest, APressedLinkEndsTheOpeningAtTheCheckThatSeesItOpen)
{
    useRunner("exit 0");
    // A group with the link's text is no link; the first link refuses the press; the second
    // opens the conversation, which shows at the fourth check.
    const auto group = FakeElement::make(
        {{"AXRole", text("AXGroup")}, {"AXDescription", text("Zed (direct message)")}});
    group->onPerform = [](const std::string &) { return AXError::success; };
    // Matches in spite of its capitals and the ", 2 unread" after the expected text. Its refused
    // press must not end the search; the controller goes on to the next link.
    const auto stuck = FakeElement::make(
        {{"AXRole", text("AXLink")}, {"AXDescription", text("zed (Direct Message), 2 unread")}});
    stuck->onPerform = [](const std::string &) { return AXError::cannotComplete; };
    const auto link = FakeElement::make(
        {{"AXRole", text("AXLink")}, {"AXDescription", text("Zed (direct message)")}});
    link->onPerform = [](const std::string &) { return AXError::success; };
    // One more matching link behind the one that works. It has to stay unpressed, because the
    // first accepted press ends the search.
    const auto after = FakeElement::make(
        {{"AXRole", text("AXLink")}, {"AXDescription", text("Zed (direct message)")}});
    showDiscord("Friends", {group, stuck, link, after});
    // Checks one to three see "Friends", each followed by a wait. The title changes during the
    // third wait, so the fourth check succeeds and no fourth wait is recorded.
    onSleep = [&] {
        if (sleeps.size() == 3)
            window->attributes["AXTitle"] = text("Zed — @Zed");
    };

    controller()->openDirectMessage("Zed");
    EXPECT_TRUE(group->performed.empty());
    EXPECT_EQ(stuck->performed, std::vector<std::string>{"AXPress"});
    EXPECT_EQ(link->performed, std::vector<std::string>{"AXPress"});
    EXPECT_TRUE(after->performed.empty());
    EXPECT_EQ(sleeps, (std::vector<double>{0.3, 0.3, 0.3}));
    EXPECT_FALSE(scriptRan());
}

TEST_F(DiscordControllerTest, TheQuickSwitcherTypesTheNameAsAnExactLiteral)
{
    useRunner("exit 0");
    showDiscord("Friends");
    // The name is Ze"d\x, with one quote and one backslash. Unescaped, the quote would end the
    // AppleScript literal early and the rest of the name would be read as script.
    const std::string name = "Ze\"d\\x";
    onSleep = [&] { window->attributes["AXTitle"] = "DM — @" + name; };

    controller()->openDirectMessage(name);
    // With "-" osascript reads the script from standard input, so neither the script nor the name
    // appears among the arguments.
    EXPECT_EQ(runner->arguments(), std::vector<std::string>{"-"});
    EXPECT_EQ(runner->input(), "tell application \"Discord\" to activate\n"
                               "delay 0.5\n"
                               "tell application \"System Events\"\n"
                               "    keystroke \"k\" using {command down}\n"
                               "    delay 0.5\n"
                               "    keystroke \"Ze\\\"d\\\\x\"\n"
                               "    delay 1\n"
                               "    key code 36\n"
                               "end tell");
    // There is no link to press, so there are no 0.3 waits. The check right after the script
    // fails, the first 0.5 wait changes the title, and the next check succeeds.
    EXPECT_EQ(sleeps, std::vector<double>{0.5});
}

TEST_F(DiscordControllerTest, StillClosedAfterTheLinkAndTheSwitcherIsConversationNotOpen)
{
    useRunner("exit 0");
    const auto link = FakeElement::make(
        {{"AXRole", text("AXLink")}, {"AXDescription", text("Zed (direct message)")}});
    // The press is accepted but nothing ever changes the title, so both ways of opening run until
    // their checks are used up.
    link->onPerform = [](const std::string &) { return AXError::success; };
    showDiscord("Friends", {link});

    try {
        controller()->openDirectMessage("Zed");
        FAIL() << "no error";
    } catch (const DiscordConversationError &error) {
        EXPECT_EQ(error.kind(), DiscordConversationError::Kind::conversationNotOpen);
        EXPECT_EQ(error.description(), "Discord did not open the direct message with Zed.");
    }
    EXPECT_TRUE(scriptRan());
    // Ten waits of 0.3 after the link make 3 seconds, then the script runs, then ten waits of 0.5
    // make 5 seconds. Only after both rounds does the opening fail.
    std::vector<double> expected(10, 0.3);
    expected.insert(expected.end(), 10, 0.5);
    EXPECT_EQ(sleeps, expected);
}

TEST_F(DiscordControllerTest, AFailingScriptIsAnAccessibilityErrorWithTheRunnersText)
{
    showDiscord("Friends");
    struct Case
    {
        const char *runnerBody; // nullptr: no runner at that path
        // A std::string rather than a literal, because the second message contains the temporary
        // directory's path, known only at run time.
        std::string message;
    };
    // The first runner starts, prints its message on standard output and exits with 1; the text
    // arrives without its leading spaces and final newline. The second can't be started at all,
    // and the system's reason takes the place of the output.
    const Case cases[] = {
        {"echo '  execution error: System Events got an error: Ondrix is not allowed to send "
         "keystrokes. (1002)'; exit 1",
         "execution error: System Events got an error: Ondrix is not allowed to send "
         "keystrokes. (1002)"},
        {nullptr,
         "Couldn't run " + (dir.path() / "missing").string() + ": No such file or directory"},
    };
    for (const Case &c : cases) {
        if (c.runnerBody)
            useRunner(c.runnerBody);
        else
            runnerPath = (dir.path() / "missing").string();
        sleeps.clear();
        try {
            controller()->openDirectMessage("Zed");
            ADD_FAILURE() << "no error";
        } catch (const DiscordConversationError &error) {
            EXPECT_EQ(error.kind(), DiscordConversationError::Kind::accessibility);
            EXPECT_EQ(error.description(), c.message);
        }
        // A failed script is reported at once. Waiting for the conversation would be pointless
        // when the keystrokes were never sent.
        EXPECT_TRUE(sleeps.empty());
    }
}

TEST_F(DiscordControllerTest, ACancelledWaitEndsTheOpening)
{
    useRunner("exit 0");
    const auto link = FakeElement::make(
        {{"AXRole", text("AXLink")}, {"AXDescription", text("Zed (direct message)")}});
    link->onPerform = [](const std::string &) { return AXError::success; };
    showDiscord("Friends", {link});
    // Filled in by hand because the fixture's controller() always installs the recording sleep,
    // which ignores the stop token. With `sleep` left unset, the controller keeps its own wait.
    DiscordConversationController::Dependencies dependencies;
    dependencies.accessibility = accessibility;
    dependencies.windows = windows;
    dependencies.recognizer = recognizer;
    dependencies.input = input;
    dependencies.ownEvents = ownEvents;
    dependencies.clipboard = clipboard;
    dependencies.scriptRunner = runnerPath; // the real wait, on a token stopped before it starts
    DiscordConversationController discord(std::move(dependencies));
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(discord.openDirectMessage("Zed", stop.get_token()), Cancelled);
    // The link press is accepted and the wait after it throws Cancelled. That must leave the whole
    // operation and not fall through to the quick switcher as a timed-out link would.
    EXPECT_FALSE(scriptRan());
}

// MARK: Sending

TEST_F(DiscordControllerTest, SendingFillsTheMessageBoxAndPressesReturn)
{
    useRunner("exit 0");
    // A message box for someone else comes first in the tree, so the box must be chosen by the
    // name in its description and not by position.
    const auto other = FakeElement::make(
        {{"AXRole", text("AXTextArea")}, {"AXDescription", text("Message @Ann")}});
    const auto box = FakeElement::make(
        {{"AXRole", text("AXTextArea")}, {"AXDescription", text("message @zed")}});
    showDiscord("Friends — @Zed", {other, box});

    controller()->send("see you at 9", "Zed");
    // An ASSERT, since the next checks index into the list. Focus has to come before the text, and
    // there are no other writes.
    ASSERT_EQ(box->sets.size(), 2u);
    EXPECT_EQ(box->sets[0], (std::pair<std::string, AccessibleValue>{"AXFocused", true}));
    EXPECT_EQ(box->sets[1],
              (std::pair<std::string, AccessibleValue>{"AXValue", text("see you at 9")}));
    EXPECT_TRUE(other->sets.empty());
    EXPECT_EQ(input->posted, (std::vector<InputEvent>{InputEvent::key(true, 36, 0),
                                                      InputEvent::key(false, 36, 0)}));
    // The Escape monitor knows both events for ours.
    EXPECT_TRUE(ownEvents->claim(36, true));
    EXPECT_TRUE(ownEvents->claim(36, false));
    // Only the two short pauses of the sending itself. The conversation was open from the start,
    // so there is no polling with 0.3 or 0.5.
    EXPECT_EQ(sleeps, (std::vector<double>{0.15, 0.4}));
    EXPECT_FALSE(scriptRan());
    // The text went in through AXValue, so the user's clipboard was never needed.
    EXPECT_TRUE(clipboard->history.empty());
}

TEST_F(DiscordControllerTest, AMessageBoxThatRefusesSaysWhichStepAndItsCode)
{
    struct Case
    {
        const char *attribute;
        int code;
        const char *message;
    };
    const Case cases[] = {
        {"AXFocused", -25200, "Could not focus Discord's message box (AX error -25200)."},
        {"AXValue", -25205, "Could not fill Discord's message box (AX error -25205)."},
    };
    for (const Case &c : cases) {
        // A text field here, a text area in the other tests: both roles are accepted as the
        // message box.
        const auto box = FakeElement::make(
            {{"AXRole", text("AXTextField")}, {"AXDescription", text("Message @Zed")}});
        // Only the named attribute refuses. In the first case focusing fails and the text is never
        // tried; in the second focusing succeeds and filling fails, so each message names the step
        // that really failed.
        box->setErrors[c.attribute] = c.code;
        showDiscord("@Zed", {box});
        input->posted.clear();
        try {
            controller()->send("hello", "Zed");
            ADD_FAILURE() << "no error";
        } catch (const DiscordConversationError &error) {
            EXPECT_EQ(error.kind(), DiscordConversationError::Kind::accessibility);
            EXPECT_EQ(error.description(), c.message);
        }
        // No key may follow a failed step: Return would then submit whatever the box already held.
        EXPECT_TRUE(input->posted.empty());
    }
}

TEST_F(DiscordControllerTest, SendingIntoAClosedConversationTypesNothing)
{
    useRunner("exit 0");
    // The box is labelled for Zed while the window title says "@Ann". The title decides, so a
    // matching box is not enough, and send does not try to open the conversation itself.
    const auto box = FakeElement::make(
        {{"AXRole", text("AXTextArea")}, {"AXDescription", text("Message @Zed")}});
    showDiscord("Friends — @Ann", {box});
    clipboard->held = ClipboardContents::plainText("mine");
    try {
        controller()->send("hello", "Zed");
        FAIL() << "no error";
    } catch (const DiscordConversationError &error) {
        EXPECT_EQ(error.description(), "Discord did not open the direct message with Zed.");
    }
    EXPECT_TRUE(box->sets.empty());
    EXPECT_TRUE(input->posted.empty());
    EXPECT_FALSE(scriptRan());
    EXPECT_TRUE(clipboard->history.empty());
}

TEST_F(DiscordControllerTest, TheKeyboardFallbackPastesAndGivesBackEverythingTheClipboardHeld)
{
    // The length is given because the data contains NUL bytes. Built from the bare literal, the
    // string would stop at the first one, after 8 of the 16 bytes.
    const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    struct Case
    {
        const char *label;
        ClipboardContents before;
        bool scriptFails;
    };
    // What is put back must equal what was there in all its formats, including an empty clipboard,
    // and also when the script fails and send throws.
    const Case cases[] = {
        {"text", ClipboardContents::plainText("the user's own words"), false},
        {"an image with its text",
         ClipboardContents{{{"image/png", png}, {"text/plain", "screenshot.png"}}}, false},
        {"nothing", ClipboardContents{}, false},
        {"an image, the script failing", ClipboardContents{{{"image/png", png}}}, true},
    };
    for (const Case &c : cases) {
        useRunner(c.scriptFails ? "echo 'not allowed'; exit 1" : "exit 0");
        showDiscord("Friends — @Zed"); // no message box anywhere
        clipboard->held = c.before;
        clipboard->history.clear();
        try {
            controller()->send("the secret plan", "Zed");
            // Reached only when send returned normally, so it flags the case in which the script's
            // failure was swallowed.
            EXPECT_FALSE(c.scriptFails) << c.label;
        } catch (const DiscordConversationError &error) {
            EXPECT_TRUE(c.scriptFails) << c.label;
            EXPECT_EQ(error.description(), "not allowed");
        }
        // Exactly two changes: the message goes in, then the earlier contents come back. An
        // ASSERT, because both entries are read below.
        ASSERT_EQ(clipboard->history.size(), 2u) << c.label;
        EXPECT_EQ(
            clipboard->history[0],
            (test::FakeClipboard::Change{ClipboardContents::plainText("the secret plan"), false}))
            << c.label;
        EXPECT_TRUE(clipboard->history[1].later) << c.label;
        EXPECT_EQ(clipboard->held, c.before) << c.label;
        EXPECT_EQ(runner->input(), DiscordConversationController::pasteScript("Zed")) << c.label;
        // The message travels only by the clipboard. The script carries the conversation's name
        // and the paste keystroke, never the text to be sent.
        EXPECT_EQ(runner->input().find("secret"), std::string::npos) << c.label;
    }
    EXPECT_TRUE(input->posted.empty());
}

TEST_F(DiscordControllerTest, ThePasteScriptOpensTheConversationThenPastesAndSends)
{
    // The four characters a\"b become the six characters a\\\"b. Backslashes have to be doubled
    // before quotes are escaped, or in the same pass; otherwise the backslash added for the quote
    // would itself be doubled and the quote would end the literal.
    EXPECT_EQ(DiscordConversationController::pasteScript("a\\\"b"),
              "tell application \"Discord\" to activate\n"
              "delay 0.3\n"
              "tell application \"System Events\"\n"
              "    keystroke \"k\" using {command down}\n"
              "    delay 0.5\n"
              "    keystroke \"a\\\\\\\"b\"\n"
              "    delay 1\n"
              "    key code 36\n"
              "    delay 1\n"
              "    keystroke \"v\" using {command down}\n"
              "    delay 0.2\n"
              "    key code 36\n"
              "end tell");
}

} // namespace
} // namespace ondrix
