#pragma once
// Fakes of the agent's tool contracts for tests: a tool and a toolset whose behaviour is a
// function the test gives (gate it with a latch to order events), and an approver that records
// every question and answers as told, optionally holding the question until the run is stopped.
// All are safe to call from any thread, like the real ones.

#include "OndrixCore/Agent/AgentTool.h"
#include "OndrixCore/Agent/AgentToolset.h"
#include "OndrixCore/Agent/ToolApprover.h"
#include "OndrixCore/Foundation/Mutex.h"

#include <condition_variable>
#include <functional>
#include <latch>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ondrix::test {

class FakeTool final : public AgentTool
{
public:
    using Body = std::function<ToolOutput(const JSONValue &input, const ToolContext &context)>;

    FakeTool(std::string name, ToolRisk risk, Body body = {})
        : m_name(std::move(name)), m_risk(risk), m_body(std::move(body))
    {}

    // The risk of a call, when it depends on the input.
    std::function<ToolRisk(const JSONValue &input)> riskForInput;
    // A ready-made definition.
    std::optional<JSONValue> wire;
    // The approval note of every call.
    std::optional<std::string> note;

    std::string name() const override { return m_name; }
    std::string description() const override { return "Fake " + m_name; }
    JSONValue inputSchema() const override { return JSONValue::schema({}, {}); }
    ToolRisk risk() const override { return m_risk; }
    ToolRisk riskFor(const JSONValue &input) const override
    {
        return riskForInput ? riskForInput(input) : m_risk;
    }
    std::optional<JSONValue> wireDefinition() const override { return wire; }
    std::optional<std::string> approvalNote(const JSONValue &) const override { return note; }

    ToolOutput run(const JSONValue &input, const ToolContext &context) override
    {
        {
            MutexLock lock(m_mutex);
            m_inputs.push_back(input);
        }
        return m_body ? m_body(input, context) : ToolOutput::text(m_name + " done");
    }

    // The inputs of every run so far.
    std::vector<JSONValue> inputs() const
    {
        MutexLock lock(m_mutex);
        return m_inputs;
    }

private:
    const std::string m_name;
    const ToolRisk m_risk;
    const Body m_body;
    mutable Mutex m_mutex;
    std::vector<JSONValue> m_inputs ONDRIX_GUARDED_BY(m_mutex);
};

class FakeToolset final : public AgentToolset
{
public:
    using Body = std::function<ToolOutput(const std::string &member, const JSONValue &input)>;

    FakeToolset(std::string name, std::set<std::string> members, std::set<std::string> readOnly,
                Body body = {})
        : m_name(std::move(name)), m_members(std::move(members)), m_readOnly(std::move(readOnly)),
          m_body(std::move(body))
    {}

    // What trailingScreenshot() gives.
    std::optional<ToolResultContent> screenshot =
        ToolResultContent::makeImage("c2hvdA==", "image/png");

    std::string toolsetName() const override { return m_name; }
    JSONValue wireDefinition() const override
    {
        return JSONValue::object({{"type", "computer_fake"}, {"name", m_name}});
    }
    std::set<std::string> memberNames() const override { return m_members; }
    std::set<std::string> readOnlyMembers() const override { return m_readOnly; }
    ToolRisk risk() const override { return ToolRisk::sideEffect; }

    ToolOutput run(const std::string &member, const JSONValue &input, const ToolContext &) override
    {
        {
            MutexLock lock(m_mutex);
            m_ran.push_back(member);
        }
        return m_body ? m_body(member, input) : ToolOutput::text(member + " done");
    }

    std::optional<ToolResultContent> trailingScreenshot() override
    {
        MutexLock lock(m_mutex);
        ++m_screenshots;
        return screenshot;
    }

    // The members run so far, in order.
    std::vector<std::string> ran() const
    {
        MutexLock lock(m_mutex);
        return m_ran;
    }
    int screenshotsTaken() const
    {
        MutexLock lock(m_mutex);
        return m_screenshots;
    }

private:
    const std::string m_name;
    const std::set<std::string> m_members;
    const std::set<std::string> m_readOnly;
    const Body m_body;
    mutable Mutex m_mutex;
    std::vector<std::string> m_ran ONDRIX_GUARDED_BY(m_mutex);
    int m_screenshots ONDRIX_GUARDED_BY(m_mutex) = 0;
};

class RecordingApprover final : public ToolApprover
{
public:
    struct Question
    {
        std::string toolName;
        JSONValue input;
        ToolRisk risk;
        std::optional<std::string> note; // the context's approval note
    };

    // Answers `answer` at once; with `holdUntilStopped`, first waits until the run's stop is
    // requested (counting down reached() as it starts waiting) and then answers `answer`.
    explicit RecordingApprover(bool answer, bool holdUntilStopped = false)
        : m_answer(answer), m_hold(holdUntilStopped)
    {}

    bool approve(const std::string &toolName, const JSONValue &input, ToolRisk risk,
                 const ToolContext &context) override
    {
        bool first = false;
        {
            MutexLock lock(m_mutex);
            m_questions.push_back({toolName, input, risk, context.approvalNote});
            first = m_questions.size() == 1;
        }
        if (m_hold) {
            if (first)
                m_reached.count_down();
            std::mutex mutex;
            std::condition_variable_any stopped;
            std::unique_lock lock(mutex);
            stopped.wait(lock, context.stop, [] { return false; });
        }
        return m_answer;
    }

    std::vector<Question> questions() const
    {
        MutexLock lock(m_mutex);
        return m_questions;
    }

    // Counted down when the first held question starts waiting.
    std::latch &reached() { return m_reached; }

private:
    const bool m_answer;
    const bool m_hold;
    std::latch m_reached{1};
    mutable Mutex m_mutex;
    std::vector<Question> m_questions ONDRIX_GUARDED_BY(m_mutex);
};

} // namespace ondrix::test
