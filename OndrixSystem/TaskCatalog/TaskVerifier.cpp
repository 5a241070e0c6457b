#include "OndrixSystem/TaskCatalog/TaskVerifier.h"

#include "OndrixCore/Foundation/Regex.h"
#include "OndrixCore/Foundation/Text.h"
#include "OndrixSystem/Computer/ComputerToolset.h"

#include <array>
#include <cassert>

namespace ondrix {

namespace {

constexpr std::string_view kComputerPrefix = "computer.";

// What the desktop's tools answer when the system withheld a permission (lower case).
constexpr std::array<std::string_view, 9> kPermissionTexts = {
    "-1743",
    "not authorized",
    "needs accessibility",
    "needs screen recording",
    "not allowed assistive access",
    "-25211",
    "-10004",
    "doesn\u2019t have permission",
    "not permitted",
};

// The output text as a detail: each line break shown as " ⏎ ", then cut to the shown length.
std::string shown(const std::string &text)
{
    std::string flat;
    for (char c : text) {
        if (c == '\n')
            flat += " \u23CE ";
        else
            flat += c;
    }
    return graphemePrefix(flat, TaskVerifier::kShownLength);
}

// ["built in", "dist/"]
std::string listed(const std::vector<std::string> &texts)
{
    std::string out = "[";
    for (size_t i = 0; i < texts.size(); ++i) {
        if (i > 0)
            out += ", ";
        out += "\"" + texts[i] + "\"";
    }
    return out + "]";
}

} // namespace

TaskVerifier::TaskVerifier(std::shared_ptr<ToolRegistry> registry,
                           std::shared_ptr<ComputerControlling> computer,
                           std::filesystem::path sandbox)
    : m_registry(std::move(registry)), m_computer(std::move(computer)),
      m_sandbox(std::move(sandbox))
{
    assert(m_registry && m_computer);
}

ToolOutput TaskVerifier::call(const std::string &name, const JSONValue &input,
                              std::stop_token stop) const
{
    const ToolContext context{std::nullopt, false, stop};
    try {
        if (name.starts_with(kComputerPrefix)) {
            ComputerToolset toolset(m_computer);
            return toolset.run(name.substr(kComputerPrefix.size()), input, context);
        }
        const std::shared_ptr<AgentTool> tool = m_registry->tool(name);
        if (!tool)
            return ToolOutput::text("Tool " + name + " not registered", true);
        return tool->run(input, context);
    } catch (...) {
        return ToolOutput::text(describeCurrentException("Unknown error"), true);
    }
}

std::string TaskVerifier::text(const std::vector<ToolResultContent> &content)
{
    std::string out;
    for (size_t i = 0; i < content.size(); ++i) {
        if (i > 0)
            out += '\n';
        out += content[i].kind == ToolResultContent::Kind::image ? "[image]" : content[i].text;
    }
    return out;
}

bool TaskVerifier::isPermissionGap(const std::string &text)
{
    const std::string lower = lowercased(text);
    for (std::string_view gap : kPermissionTexts) {
        if (lower.find(gap) != std::string::npos)
            return true;
    }
    return false;
}

TaskResult TaskVerifier::judge(const CatalogTask &task, bool includeVisible,
                               std::stop_token stop) const
{
    TaskResult result{task.id, task.category, task.request, task.tool, "pass", ""};
    if (task.visible && !includeVisible) {
        result.status = "skipped";
        result.detail = kVisibleSkip;
        return result;
    }
    // Nothing on this desktop answers such a call: running it would only report a missing
    // program as the task's failure.
    if (task.needsMacOS) {
        result.status = "skipped";
        result.detail = kNeedsMacOSSkip;
        return result;
    }

    const ToolOutput output = call(task.tool, task.input, stop);
    const std::string full = text(output.content);
    result.detail = shown(full);

    const CatalogTask::Check &check = task.check;
    if (output.isError) {
        result.status = "fail";
    } else if (check.kind == CatalogTask::Check::Kind::outputContains) {
        bool found = false;
        for (const std::string &wanted : check.texts)
            found = found || containsIgnoringCase(full, wanted);
        if (!found) {
            result.status = "fail";
            result.detail = "expected " + listed(check.texts) + " in: " + result.detail;
        }
    } else if (check.kind == CatalogTask::Check::Kind::outputMatches) {
        const std::optional<Regex> expression =
            Regex::compile(check.pattern, Regex::caseInsensitive);
        if (!expression || !expression->search(full)) {
            result.status = "fail";
            result.detail = "no match for /" + check.pattern + "/ in: " + result.detail;
        }
    } else if (check.kind == CatalogTask::Check::Kind::custom) {
        std::optional<std::string> failure;
        try {
            failure = check.routine ? check.routine(full, stop) : std::nullopt;
        } catch (const Cancelled &) {
            throw;
        } catch (...) {
            failure = describeCurrentException("The check failed");
        }
        if (failure) {
            result.status = "fail";
            result.detail = *failure;
        }
    }

    // The tool's own words decide, never the check's message.
    if (result.status == "fail" && isPermissionGap(full)) {
        result.status = "skipped";
        result.detail = kPermissionPrefix + result.detail;
    }

    for (const CatalogTask::Call &cleanup : task.cleanup)
        call(cleanup.tool, cleanup.input, stop);
    return result;
}

std::vector<TaskResult> TaskVerifier::run(const std::vector<CatalogTask> &tasks,
                                          bool includeVisible, const Progress &progress,
                                          std::stop_token stop) const
{
    std::vector<TaskResult> results;
    results.reserve(tasks.size());
    for (const CatalogTask &task : tasks) {
        if (stop.stop_requested())
            throw Cancelled();
        results.push_back(judge(task, includeVisible, stop));
        if (progress)
            progress(results.back());
    }
    return results;
}

} // namespace ondrix
