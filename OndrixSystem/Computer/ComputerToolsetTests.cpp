/*
 * Checks the toolset without a display or real waiting, by comparing the text log of what it asked
 * for. A fake controller and a fake sleeper append to the same log, so each expected list fixes
 * the calls, their arguments and their order, settling pause included. Table-driven tests cover
 * dispatch and rejected input, building a new Fixture per row. The last two tests switch on
 * failures in the fakes to see which errors are absorbed and which escape.
 */
#include "OndrixSystem/Computer/ComputerError.h"
#include "OndrixSystem/Computer/ComputerToolset.h"

#include <cstdio>
#include <gtest/gtest.h>

using namespace ondrix;

namespace {

using Strings = std::vector<std::string>;

// %g drops trailing zeros, so the logs read "sleep 300" and "sleep 0.25" rather than fixed
// decimals.
std::string number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// Records every call as text in one log shared with the sleeper.
class FakeController final : public ComputerControlling
{
public:
    Strings log;
    // Returned by canControl alone; the fake's other actions ignore it and succeed, so a refusal
    // seen in a test comes from the toolset's own check.
    bool control = true;
    bool failScreenshot = false;

    bool canControl() override
    {
        log.push_back("canControl");
        return control;
    }
    ToolResultContent screenshot() override
    {
        // Logged before the possible throw, so a failed attempt still leaves its entry.
        log.push_back("screenshot");
        if (failScreenshot)
            throw ComputerError::screenRecordingNotGranted();
        // The payload differs from zoom's "BBBB", which lets a test tell which call produced an
        // image.
        return ToolResultContent::makeImage("AAAA", "image/jpeg");
    }
    ToolResultContent zoom(const std::vector<double> &region) override
    {
        std::string entry = "zoom";
        // An empty region logs the bare word "zoom", which is how the table shows that a non-list
        // region arrives as no numbers.
        for (double value : region)
            entry += " " + number(value);
        log.push_back(entry);
        return ToolResultContent::makeImage("BBBB", "image/jpeg");
    }
    std::optional<Point> point(const JSONValue &input, const std::string &key) override
    {
        log.push_back("point " + key);
        const JSONValue *member = input.find(key);
        if (!member || !member->arrayPointer())
            return std::nullopt;
        // Elements are dereferenced unchecked, so test inputs that give a list must hold two
        // numbers; the fake doesn't imitate the ComputerError the interface promises for other
        // lists.
        return Point{*member->at(0)->doubleValue(), *member->at(1)->doubleValue()};
    }
    void move(Point to) override { log.push_back("move " + number(to.x) + "," + number(to.y)); }
    void click(const JSONValue &input, MouseButton button, int count, std::stop_token) override
    {
        // Indexed by the enum's value, so the order must match MouseButton: left, right, center.
        static const char *names[] = {"left", "right", "center"};
        // The whole input is logged as compact JSON, which shows that the toolset forwards it
        // unaltered: {"coordinate": [1, 2]} appears as {"coordinate":[1,2]}.
        log.push_back(std::string("click ") + names[int(button)] + " " + std::to_string(count) +
                      " " + input.jsonString());
    }
    void drag(const JSONValue &input, std::stop_token) override
    {
        log.push_back("drag " + input.jsonString());
    }
    void mouseButton(bool down) override { log.push_back(down ? "button down" : "button up"); }
    void scroll(const JSONValue &input) override { log.push_back("scroll " + input.jsonString()); }
    std::string cursorPosition() override
    {
        log.push_back("cursorPosition");
        return "X=12, Y=34";
    }
    void key(const std::string &text, int repeatCount, std::stop_token) override
    {
        log.push_back("key " + text + " x" + std::to_string(repeatCount));
    }
    void holdKey(const std::string &text, double seconds, std::stop_token) override
    {
        log.push_back("holdKey " + text + " " + number(seconds));
    }
    void type(const std::string &text, std::stop_token) override
    {
        // The quotes make empty text visible as type ''.
        log.push_back("type '" + text + "'");
    }
};

// Wires a toolset to the fake controller and to a sleeper that returns at once. The sleeper
// captures `this`, so a Fixture must stay where it was built; a copy's toolset would still write
// through the original.
struct Fixture
{
    std::shared_ptr<FakeController> controller = std::make_shared<FakeController>();
    bool cancelSleeps = false;
    // Declared last because members are initialized in order and the controller must exist before
    // it is passed in. cancelSleeps is read at each sleep, so a test can set it after
    // construction.
    ComputerToolset toolset{controller, [this](double seconds, std::stop_token) {
                                // The entry comes before the throw, so cancelled sleeps are logged
                                // too. The stop token is ignored; the flag alone decides.
                                controller->log.push_back("sleep " + number(seconds));
                                if (cancelSleeps)
                                    throw Cancelled();
                            }};
};

std::string textOf(const ToolOutput &output)
{
    // "?" stands for any output without exactly one item, so a comparison with "OK" fails instead
    // of indexing out of range.
    return output.content.size() == 1 ? output.content[0].text : "?";
}

} // namespace

TEST(ComputerToolset, Constants)
{
    Fixture f;
    EXPECT_EQ(f.toolset.toolsetName(), "computer");
    EXPECT_EQ(f.toolset.wireDefinition().jsonString(), R"({"type":"computer_toolset_20260801"})");
    // Adding or removing a member changes this count, so the number must be updated with
    // memberNames.
    EXPECT_EQ(f.toolset.memberNames().size(), 17u);
    EXPECT_EQ(f.toolset.readOnlyMembers(),
              (std::set<std::string>{"screenshot", "zoom", "cursor_position", "wait"}));
    // A read-only name missing from memberNames would describe an action the toolset doesn't
    // offer.
    for (const std::string &member : f.toolset.readOnlyMembers())
        EXPECT_EQ(f.toolset.memberNames().count(member), 1u) << member;
    EXPECT_EQ(f.toolset.risk(), ToolRisk::sideEffect);
}

TEST(ComputerToolset, DispatchesEachMember)
{
    struct Case
    {
        const char *member;
        const char *input;
        // The complete log expected, in order; an extra or missing call fails the row.
        Strings calls;
        const char *reply; // nullptr: an image
    };
    // Rows ending in "sleep 0.25" passed through settled; screenshot, zoom and cursor_position
    // have no such entry. A wait logs two sleeps: for duration 1000, first the clamped "sleep
    // 300", then the pause. The repeat rows cover a string (1), a fraction (2.7 gives 2) and both
    // ends of the range (1000 gives 100, -4 gives 1).
    const Case cases[] = {
        {"screenshot", "{}", {"screenshot"}, nullptr},
        {"zoom", R"({"region": [100, 50, "x", 300, 200]})", {"zoom 100 50 300 200"}, nullptr},
        {"zoom", R"({"region": "100,50,300,200"})", {"zoom"}, nullptr},
        {"left_click",
         R"({"coordinate": [1, 2]})",
         {R"(click left 1 {"coordinate":[1,2]})", "sleep 0.25"},
         "OK"},
        {"right_click", "{}", {"click right 1 {}", "sleep 0.25"}, "OK"},
        {"middle_click", "{}", {"click center 1 {}", "sleep 0.25"}, "OK"},
        {"double_click", "{}", {"click left 2 {}", "sleep 0.25"}, "OK"},
        {"triple_click",
         R"({"text": "shift"})",
         {R"(click left 3 {"text":"shift"})", "sleep 0.25"},
         "OK"},
        {"left_click_drag",
         R"({"coordinate": [1, 2]})",
         {R"(drag {"coordinate":[1,2]})", "sleep 0.25"},
         "OK"},
        {"mouse_move",
         R"({"coordinate": [5, 6]})",
         {"point coordinate", "canControl", "move 5,6", "sleep 0.25"},
         "OK"},
        {"left_mouse_down", "{}", {"button down", "sleep 0.25"}, "OK"},
        {"left_mouse_up", "{}", {"button up", "sleep 0.25"}, "OK"},
        {"cursor_position", "{}", {"cursorPosition"}, "X=12, Y=34"},
        {"scroll",
         R"({"scroll_direction": "up"})",
         {R"(scroll {"scroll_direction":"up"})", "sleep 0.25"},
         "OK"},
        {"type", R"({"text": ""})", {"type ''", "sleep 0.25"}, "OK"},
        {"type", R"({"text": "héllo"})", {"type 'héllo'", "sleep 0.25"}, "OK"},
        {"key", R"({"text": "cmd+c"})", {"key cmd+c x1", "sleep 0.25"}, "OK"},
        {"key", R"({"text": "a", "repeat": "3"})", {"key a x1", "sleep 0.25"}, "OK"},
        {"key", R"({"text": "a", "repeat": 2.7})", {"key a x2", "sleep 0.25"}, "OK"},
        {"key", R"({"text": "a", "repeat": 1000})", {"key a x100", "sleep 0.25"}, "OK"},
        {"key", R"({"text": "a", "repeat": -4})", {"key a x1", "sleep 0.25"}, "OK"},
        {"hold_key", R"({"text": "shift"})", {"holdKey shift 1", "sleep 0.25"}, "OK"},
        {"hold_key", R"({"text": "a", "duration": 2.5})", {"holdKey a 2.5", "sleep 0.25"}, "OK"},
        {"wait", R"({"duration": 1000})", {"sleep 300", "sleep 0.25"}, "OK"},
        {"wait", R"({"duration": -5})", {"sleep 0", "sleep 0.25"}, "OK"},
        {"wait", "{}", {"sleep 1", "sleep 0.25"}, "OK"},
    };
    for (const Case &c : cases) {
        // A new Fixture per row starts the log empty, so rows can't affect each other.
        Fixture f;
        const ToolOutput output = f.toolset.run(c.member, JSONValue::parse(c.input), ToolContext{});
        const std::string label = std::string(c.member) + " " + c.input;
        EXPECT_EQ(f.controller->log, c.calls) << label;
        EXPECT_FALSE(output.isError) << label;
        // Must be an ASSERT: the checks below index content[0], which would be invalid on an empty
        // list.
        ASSERT_EQ(output.content.size(), 1u) << label;
        if (c.reply) {
            EXPECT_EQ(output.content[0].kind, ToolResultContent::Kind::text) << label;
            EXPECT_EQ(output.content[0].text, c.reply) << label;
        } else {
            EXPECT_EQ(output.content[0].kind, ToolResultContent::Kind::image) << label;
        }
    }
}

TEST(ComputerToolset, MissingInputAndUnknownMembersThrow)
{
    struct Case
    {
        const char *member;
        const char *input;
        const char *error;
        Strings calls;
    };
    // The logs show how far each call got: mouse_move has asked for its point, while the others
    // fail before reaching the controller. "Screenshot" fails because names are matched
    // case-sensitively.
    const Case cases[] = {
        {"mouse_move", "{}", "mouse_move needs coordinate.", {"point coordinate"}},
        {"type", R"({"text": 5})", "type needs text.", {}},
        {"key", "{}", "key needs text.", {}},
        {"hold_key", R"({"duration": 1})", "hold_key needs text.", {}},
        {"launch_rockets", "{}", "Unknown computer action launch_rockets.", {}},
        {"Screenshot", "{}", "Unknown computer action Screenshot.", {}},
    };
    for (const Case &c : cases) {
        Fixture f;
        f.controller->control = false; // the coordinate is checked before control
        try {
            f.toolset.run(c.member, JSONValue::parse(c.input), ToolContext{});
            // Reached only if run returned normally; without it, a row that threw nothing could
            // pass unnoticed.
            ADD_FAILURE() << c.member << " did not throw";
        } catch (const ComputerError &error) {
            EXPECT_EQ(error.description(), c.error) << c.member;
        }
        EXPECT_EQ(f.controller->log, c.calls) << c.member;
    }

    // With a valid coordinate the same lack of control is now what stops the call. The log ends at
    // canControl, so neither a move nor a pause followed.
    Fixture f;
    f.controller->control = false;
    EXPECT_THROW(f.toolset.run("mouse_move", JSONValue::parse(R"({"coordinate": [1, 2]})"), {}),
                 ComputerError);
    EXPECT_EQ(f.controller->log, (Strings{"point coordinate", "canControl"}));
}

TEST(ComputerToolset, CancelledSettlingStillRepliesButACancelledWaitThrows)
{
    Fixture f;
    // Every sleep now throws Cancelled. The click's one sleep is the settling pause, where that is
    // absorbed; wait sleeps first in its own branch, where it escapes.
    f.cancelSleeps = true;
    EXPECT_EQ(textOf(f.toolset.run("left_click", JSONValue::parse("{}"), {})), "OK");
    EXPECT_THROW(f.toolset.run("wait", JSONValue::parse(R"({"duration": 2})"), {}), Cancelled);
}

TEST(ComputerToolset, TrailingScreenshotIsNothingWhenTheScreenCannotBeSeen)
{
    Fixture f;
    const std::optional<ToolResultContent> image = f.toolset.trailingScreenshot();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->base64, "AAAA");
    // The same toolset now gets a ComputerError from the fake and must turn it into nullopt rather
    // than let it through.
    f.controller->failScreenshot = true;
    EXPECT_FALSE(f.toolset.trailingScreenshot());
}
