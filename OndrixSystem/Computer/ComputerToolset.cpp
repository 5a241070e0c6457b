/*
 * Turns a member name and its JSON input into calls on the shared controller, and the outcome into
 * a ToolOutput. run compares the name against its branches in turn, checks or defaults the few
 * values it reads itself, and hands the rest of the input on untouched. Branches that act finish
 * in settled, which pauses and replies "OK"; those that return an image or the pointer position
 * skip it. Errors from the controller leave run as exceptions, so a failed action gets neither
 * pause nor reply.
 */
#include "OndrixSystem/Computer/ComputerToolset.h"

#include "OndrixSystem/Computer/ComputerError.h"

#include <algorithm>
#include <cmath>

namespace ondrix {
namespace {

constexpr double kSettleSeconds = 0.25;
constexpr double kMaxWaitSeconds = 300;

// A member that is a finite number; anything else (absent, another kind) is treated as absent.
std::optional<double> finiteNumber(const JSONValue &input, std::string_view key)
{
    const std::optional<double> value = input.number(key);
    // Rejecting NaN and infinity here matters to the callers: std::clamp doesn't tame NaN, and
    // casting NaN to int is undefined.
    if (value && std::isfinite(*value))
        return value;
    return std::nullopt;
}

std::string requiredText(const JSONValue &input, const std::string &member)
{
    // The key read is always "text"; `member` only names the action in the error. An empty string
    // counts as present, while a number such as 5 throws.
    std::optional<std::string> text = input.string("text");
    if (!text)
        throw ComputerError::badInput(member + " needs text.");
    return std::move(*text);
}

} // namespace

ComputerToolset::ComputerToolset(std::shared_ptr<ComputerControlling> controller,
                                 SleepFunction sleep)
    : m_controller(std::move(controller)), m_sleep(std::move(sleep))
{}

std::string ComputerToolset::toolsetName() const
{
    return "computer";
}

JSONValue ComputerToolset::wireDefinition() const
{
    return JSONValue::object({{"type", "computer_toolset_20260801"}});
}

std::set<std::string> ComputerToolset::memberNames() const
{
    // Each name here needs a matching branch in run, or a call to it ends in the unknown-action
    // error.
    return {"screenshot",    "zoom",
            "left_click",    "right_click",
            "middle_click",  "double_click",
            "triple_click",  "left_click_drag",
            "mouse_move",    "left_mouse_down",
            "left_mouse_up", "cursor_position",
            "scroll",        "type",
            "key",           "hold_key",
            "wait"};
}

std::set<std::string> ComputerToolset::readOnlyMembers() const
{
    return {"screenshot", "zoom", "cursor_position", "wait"};
}

ToolRisk ComputerToolset::risk() const
{
    // One level covers the whole toolset, so it follows the members that act, not the read-only
    // ones.
    return ToolRisk::sideEffect;
}

ToolOutput ComputerToolset::settled(std::stop_token stop)
{
    // Only Cancelled is swallowed, because the action has already happened and reporting it as
    // cancelled would mislead. Any other exception from the sleeper still propagates.
    try {
        m_sleep(kSettleSeconds, stop);
    } catch (const Cancelled &) {
        // The action is done; the reply stands.
    }
    return ToolOutput::text("OK");
}

ToolOutput ComputerToolset::run(const std::string &member, const JSONValue &input,
                                const ToolContext &context)
{
    using Button = ComputerControlling::MouseButton;
    const std::stop_token stop = context.stop;

    if (member == "screenshot")
        return ToolOutput{{m_controller->screenshot()}, false};
    if (member == "zoom") {
        std::vector<double> numbers;
        if (const JSONValue *region = input.find("region")) {
            if (const JSONValue::Array *list = region->arrayPointer()) {
                for (const JSONValue &element : *list) {
                    // Elements that aren't numbers are dropped, so [100, 50, "x", 300, 200]
                    // becomes four numbers. A missing or non-list region leaves the vector empty,
                    // and the controller judges the count.
                    if (const std::optional<double> number = element.doubleValue())
                        numbers.push_back(*number);
                }
            }
        }
        return ToolOutput{{m_controller->zoom(numbers)}, false};
    }

    struct Click
    {
        const char *member;
        Button button;
        int count;
    };
    // The click variants differ just in button and count, so a double click is a left click with
    // count 2.
    static constexpr Click kClicks[] = {
        {"left_click", Button::left, 1},     {"right_click", Button::right, 1},
        {"middle_click", Button::center, 1}, {"double_click", Button::left, 2},
        {"triple_click", Button::left, 3},
    };
    for (const Click &click : kClicks) {
        if (member == click.member) {
            m_controller->click(input, click.button, click.count, stop);
            return settled(stop);
        }
    }

    if (member == "left_click_drag") {
        m_controller->drag(input, stop);
        return settled(stop);
    }
    if (member == "mouse_move") {
        const std::optional<Point> target = m_controller->point(input, "coordinate");
        if (!target)
            throw ComputerError::badInput("mouse_move needs coordinate.");
        // move checks nothing itself, so control is verified here, after the coordinate: bad input
        // is reported even when control is unavailable.
        if (!m_controller->canControl())
            throw ComputerError::accessibilityNotGranted();
        m_controller->move(*target);
        return settled(stop);
    }
    if (member == "left_mouse_down" || member == "left_mouse_up") {
        m_controller->mouseButton(member == "left_mouse_down");
        return settled(stop);
    }
    if (member == "cursor_position")
        return ToolOutput::text(m_controller->cursorPosition());
    if (member == "scroll") {
        m_controller->scroll(input);
        return settled(stop);
    }
    if (member == "type") {
        m_controller->type(requiredText(input, member), stop);
        return settled(stop);
    }
    if (member == "key") {
        const std::string text = requiredText(input, member);
        int repeat = 1;
        // The fraction is cut and the range applied before the cast, which keeps the value within
        // int: 2.7 gives 2, 1000 gives 100, -4 gives 1. A string such as "3" is no number and
        // leaves 1.
        if (const std::optional<double> value = finiteNumber(input, "repeat"))
            repeat = static_cast<int>(std::clamp(std::trunc(*value), 1.0, 100.0));
        m_controller->key(text, repeat, stop);
        return settled(stop);
    }
    if (member == "hold_key") {
        const std::string text = requiredText(input, member);
        m_controller->holdKey(text, finiteNumber(input, "duration").value_or(1), stop);
        return settled(stop);
    }
    if (member == "wait") {
        const double seconds = finiteNumber(input, "duration").value_or(1);
        // This sleep runs outside settled, so a stop here throws Cancelled. A duration of 1000
        // becomes 300 and -5 becomes 0; the settling pause comes on top.
        m_sleep(std::clamp(seconds, 0.0, kMaxWaitSeconds), stop);
        return settled(stop);
    }
    throw ComputerError::badInput("Unknown computer action " + member + ".");
}

std::optional<ToolResultContent> ComputerToolset::trailingScreenshot()
{
    // Catches everything, since a capture may throw errors other than ComputerError; the caller
    // just gets no image.
    try {
        return m_controller->screenshot();
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace ondrix
