#include "OndrixSystem/TaskCatalog/TaskVerifier.h"

#include "OndrixCore/Foundation/Regex.h"
#include "OndrixCore/Foundation/Text.h"
#include "OndrixSystem/Computer/ComputerToolset.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cctype>
#include <set>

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

// The shells whose own complaints ("zsh:1: command not found: …") show a failed command.
constexpr std::array<std::string_view, 3> kShells = {"zsh", "bash", "sh"};

// The words that may stand before a program's name in a simple command.
constexpr std::array<std::string_view, 12> kLeadingWords = {
    "if", "then", "else", "elif", "do", "while", "until", "nohup", "exec", "command", "time", "!",
};

bool isProgramNameCharacter(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-' ||
           c == '+';
}

// The names of the programs `command` runs: the first word of each simple command, past
// variable assignments and the shell's leading keywords, without its folder. The shell's own
// name is always among them: it reports what it could not run or open.
std::set<std::string> programNames(const std::string &command)
{
    std::set<std::string> names(kShells.begin(), kShells.end());
    size_t at = 0;
    bool segmentStart = true;
    while (at < command.size()) {
        const char c = command[at];
        if (c == ';' || c == '&' || c == '|' || c == '(' || c == ')' || c == '{' || c == '}' ||
            c == '\n' || c == '`') {
            segmentStart = true;
            ++at;
            continue;
        }
        if (c == '\'' || c == '"') {
            // A quoted text is an argument; its separators separate nothing.
            const size_t end = command.find(c, at + 1);
            at = end == std::string::npos ? command.size() : end + 1;
            segmentStart = false;
            continue;
        }
        if (std::isspace(static_cast<unsigned char>(c)) || c == '$') {
            ++at;
            continue;
        }
        size_t end = at;
        while (end < command.size() && !std::isspace(static_cast<unsigned char>(command[end])) &&
               std::string_view(";&|()`").find(command[end]) == std::string_view::npos)
            ++end;
        const std::string word = command.substr(at, end - at);
        at = end;
        if (!segmentStart)
            continue;
        const bool keyword =
            std::find(kLeadingWords.begin(), kLeadingWords.end(), word) != kLeadingWords.end();
        if (keyword || word.find('=') != std::string::npos)
            continue; // still before the program
        segmentStart = false;
        const std::string name = word.substr(word.rfind('/') + 1);
        if (!name.empty() && std::all_of(name.begin(), name.end(), isProgramNameCharacter))
            names.insert(name);
    }
    return names;
}

} // namespace

bool TaskVerifier::commandFailed(const std::string &command, const std::string &output)
{
    static const Regex kNote("(^|\\n)\\[(exit code -?[0-9]+|shell exited)\\]$");
    if (kNote.search(output))
        return true;
    const std::set<std::string> names = programNames(command);
    size_t start = 0;
    while (start <= output.size()) {
        size_t end = output.find('\n', start);
        if (end == std::string::npos)
            end = output.size();
        const std::string_view line(output.data() + start, end - start);
        // "cp: cannot stat …", "zip error: …", "zsh:1: command not found: …"
        size_t nameEnd = 0;
        while (nameEnd < line.size() && isProgramNameCharacter(line[nameEnd]))
            ++nameEnd;
        const std::string name(line.substr(0, nameEnd));
        const std::string_view rest = line.substr(nameEnd);
        const bool shell = std::find(kShells.begin(), kShells.end(), name) != kShells.end();
        if (names.contains(name) && (rest.starts_with(": ") || rest.starts_with(" error") ||
                                     (shell && rest.starts_with(":"))))
            return true;
        start = end + 1;
    }
    return false;
}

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

    // What the row would change could not be undone: it does not run.
    if (task.precheck) {
        std::optional<std::string> reason;
        try {
            reason = task.precheck();
        } catch (...) {
            reason = describeCurrentException("it could not look first");
        }
        if (reason) {
            result.status = "skipped";
            result.detail = shown(*reason);
            return result;
        }
    }

    const ToolOutput output = call(task.tool, task.input, stop);
    const std::string full = text(output.content);
    result.detail = shown(full);

    const CatalogTask::Check &check = task.check;
    const std::string_view declined = CatalogTask::kDeclinedPrefix;
    if (output.isError) {
        result.status = "fail";
    } else if (task.mayDecline && full.starts_with(declined)) {
        // It changed nothing: its reason, on the first line, is the detail.
        result.status = "skipped";
        result.detail = shown(full.substr(declined.size(), full.find('\n') - declined.size()));
    } else if (task.tool == "bash" &&
               commandFailed(task.input.string("command").value_or(""), full)) {
        // Whatever else it printed, a failed command did not do the task; its own words are
        // the detail.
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
    // An earlier row that failed is the likelier cause; the detail names it first.
    if (result.status == "fail") {
        for (const CatalogTask::EarlierItem &item : task.uses) {
            std::error_code ignored;
            if (!std::filesystem::exists(item.path, ignored)) {
                result.detail = item.name + " is missing (the " + item.madeBy + " row makes it); " +
                                result.detail;
                break;
            }
        }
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
