/*
 * Carries a decision to the coroutine waiting for it, and turns a request into the text of its
 * card. The continuation and its awaiter point at each other while a call is suspended: resume()
 * hands over the decision and clears both links, and an awaiter destroyed early removes itself.
 * Title, headline and details are computed from the tool name and the JSON input on each call.
 */
#include "OndrixApp/Services/ApprovalRequest.h"

#include "OndrixCore/Foundation/Text.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace ondrix {

// The first decision counts; later calls do nothing. The decision is also stored, so a coroutine
// that awaits afterwards does not suspend at all.
void ApprovalContinuation::resume(bool approved)
{
    if (m_decision)
        return;
    m_decision = approved;
    // Both links are cleared before resuming, because the coroutine runs inside resume() and may
    // destroy its awaiter there.
    const std::coroutine_handle<> waiting = std::exchange(m_waiting, {});
    if (Awaiter *awaiter = std::exchange(m_awaiter, nullptr))
        awaiter->m_decision = approved;
    if (waiting)
        waiting.resume();
}

ApprovalContinuation::Awaiter::~Awaiter()
{
    // A frame destroyed while suspended must not be resumed later.
    if (const auto continuation = m_continuation.lock()) {
        // Only the registered awaiter may clear the links; one that never suspended leaves them
        // alone.
        if (continuation->m_awaiter == this) {
            continuation->m_awaiter = nullptr;
            continuation->m_waiting = {};
        }
    }
}

bool ApprovalContinuation::Awaiter::await_ready()
{
    const auto continuation = m_continuation.lock();
    if (!continuation) {
        m_decision = false; // already dropped: denied
        return true;
    }
    if (continuation->m_decision) {
        m_decision = *continuation->m_decision;
        return true;
    }
    return false;
}

void ApprovalContinuation::Awaiter::await_suspend(std::coroutine_handle<> handle)
{
    // await_ready found it alive and undecided, and nothing ran since on this thread.
    const auto continuation = m_continuation.lock();
    continuation->m_waiting = handle;
    continuation->m_awaiter = this;
}

namespace {

constexpr std::string_view kComputerHeadline =
    "Ondrix will click and type on your screen for this task. Press Esc any time to stop.";

// Keys shown before all others, in this order.
constexpr std::array<std::string_view, 13> kPreferredKeys = {
    "to",   "recipient_email", "recipient", "cc",  "subject", "title", "summary", "channel", "text",
    "body", "message",         "start",     "end",
};

// Position in the preferred list: "to" gives 0, "end" 12, and every unlisted key 13, which puts it
// last.
size_t preferredRank(const std::string &key)
{
    const auto found = std::find(kPreferredKeys.begin(), kPreferredKeys.end(), key);
    return static_cast<size_t>(found - kPreferredKeys.begin());
}

std::optional<std::string> stringMember(const JSONValue &input, std::string_view key)
{
    return input.string(key);
}

} // namespace

std::string ApprovalRequest::title() const
{
    if (toolName == "computer")
        return "Control your mouse and keyboard";
    if (toolName == "bash")
        return "Run a terminal command";
    if (toolName == "str_replace_based_edit_tool")
        return "Change a file";
    if (toolName == "run_applescript")
        return "Control an app";
    if (toolName == "run_shortcut")
        return "Run a Shortcut";
    if (toolName == "create_automation")
        return "Save an automation";
    // For other tools the name itself becomes the title: "list_open_files" gives "List open
    // files".
    std::string words = toolName;
    std::replace(words.begin(), words.end(), '_', ' ');
    words = lowercased(words);
    // Takes a whole grapheme, so a first character of several bytes is not cut apart.
    const std::string first = graphemePrefix(words, 1);
    return uppercased(first) + words.substr(first.size());
}

std::optional<std::string> ApprovalRequest::headline() const
{
    if (toolName == "bash")
        return stringMember(input, "command");
    if (toolName == "run_applescript")
        return stringMember(input, "script");
    // With neither member present this gives "edit " and an empty path.
    if (toolName == "str_replace_based_edit_tool")
        return stringMember(input, "command").value_or("edit") + " " +
               stringMember(input, "path").value_or("");
    if (toolName == "computer")
        return std::string(kComputerHeadline);
    return std::nullopt;
}

std::vector<std::pair<std::string, std::string>> ApprovalRequest::details() const
{
    const JSONValue::Object *members = input.objectPointer();
    // Input that is not an object is shown whole, as a single row.
    if (!members)
        return {{"input", input.jsonString(false)}};
    std::vector<std::pair<std::string, std::string>> pairs;
    pairs.reserve(members->size());
    // The object's own order is ascending by key, which is the order after the preferred keys.
    for (const auto &[key, value] : *members) {
        // Strings are shown as they are, without JSON quotes and escapes.
        const std::string *text = value.stringPointer();
        pairs.emplace_back(key, text ? *text : value.jsonString(true));
    }
    // Must be stable, since unlisted keys all rank equal: body, cc, extra, to, zone becomes to,
    // cc, body, extra, zone.
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto &a, const auto &b) {
        return preferredRank(a.first) < preferredRank(b.first);
    });
    return pairs;
}

} // namespace ondrix
