#pragma once
// One tool call waiting for the user's decision, and the texts its card shows. A plain value:
// copies share one continuation, the suspended call they all stand for. The continuation and
// everything that resumes it belong to the GUI thread; the derived texts are pure and may be
// computed anywhere.

#include "OndrixCore/Agent/ToolRisk.h"
#include "OndrixCore/Foundation/Date.h"
#include "OndrixCore/Foundation/JSONValue.h"
#include "OndrixCore/Foundation/UUID.h"

#include <coroutine>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ondrix {

// The one-shot continuation of a suspended approval: a coroutine co_awaits an Awaiter and is
// resumed with the decision by the first resume(); later calls do nothing. It never fails. A
// continuation that goes away unresumed (its last request copy was dropped) resumes with false:
// a request nobody answered counts as denied. GUI thread only.
class ApprovalContinuation final
{
public:
    ApprovalContinuation() = default;
    ApprovalContinuation(const ApprovalContinuation &) = delete;
    ApprovalContinuation &operator=(const ApprovalContinuation &) = delete;
    ~ApprovalContinuation() { resume(false); }

    // Delivers the decision; resumes the waiting coroutine, if one waits, before returning.
    void resume(bool approved);
    bool isResumed() const { return m_decision.has_value(); }

    // What the asking coroutine awaits. It holds the continuation weakly: the requests in the
    // centre keep it alive, and dropping them is what denies an unanswered request.
    class Awaiter final
    {
    public:
        explicit Awaiter(std::weak_ptr<ApprovalContinuation> continuation)
            : m_continuation(std::move(continuation))
        {}
        // Copies made before the suspension are independent; only the awaited one registers.
        Awaiter(const Awaiter &) = default;
        Awaiter &operator=(const Awaiter &) = delete;
        ~Awaiter();

        bool await_ready();
        void await_suspend(std::coroutine_handle<> handle);
        bool await_resume() const { return m_decision; }

    private:
        friend class ApprovalContinuation;
        std::weak_ptr<ApprovalContinuation> m_continuation;
        bool m_decision = false;
    };

private:
    std::optional<bool> m_decision;
    std::coroutine_handle<> m_waiting; // the suspended coroutine, while it waits
    Awaiter *m_awaiter = nullptr;      // where its decision goes; in that coroutine's frame
};

struct ApprovalRequest
{
    UUID id;              // fresh for every request
    std::string toolName; // the tool, or the toolset ("computer") for computer actions
    JSONValue input;      // the tool input as the session passed it
    ToolRisk risk = ToolRisk::sideEffect;
    std::optional<UUID> taskID; // the background task that asks; none for the conversation
    // What the tool adds to the question (why it asks), shown under what the call does; none
    // for most calls.
    std::optional<std::string> note;
    Date createdAt;
    std::shared_ptr<ApprovalContinuation> continuation;

    // The card's question, without its "?": a fixed title for the well-known tools, otherwise
    // the tool name in words ("apps_execute_tool" is "Apps execute tool").
    std::string title() const;

    // What the card shows large: the command, script or edited path of the tools that have one,
    // and a fixed explanation for computer control.
    std::optional<std::string> headline() const;

    // The input's members as (key, value) texts, the keys a person looks for first (recipient,
    // subject, ...) leading; a text member as it is, any other value as pretty JSON. An input
    // that is not an object is the single pair ("input", its compact JSON).
    std::vector<std::pair<std::string, std::string>> details() const;
};

} // namespace ondrix
