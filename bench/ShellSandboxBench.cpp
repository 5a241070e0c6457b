// What the sandbox adds to a read-only call of the shell tool: the same reading ("ls" of a small
// folder) through the tool in one lasting session, in the session's own shell and confined, one
// after the other so that both see the same load. The figures are the medians of the calls; the
// goal is under 20 ms added.

#include "OndrixSystem/Shell/BashTool.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace ondrix;

namespace {

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void BM_ReadOnlyCall(benchmark::State &state)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "ondrix-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::filesystem::path folder = pattern;
    for (const char *name : {"a.txt", "b.txt", "c.txt"})
        std::ofstream(folder / name) << name;
    auto session = std::make_shared<BashSession>(folder, 60);
    BashTool tool(session);
    const JSONValue input = JSONValue::object({{"command", "ls"}});
    ToolContext inShell;
    inShell.approvedRisk = ToolRisk::sideEffect;
    ToolContext confined;
    confined.approvedRisk = ToolRisk::readOnly;
    // The shell's start, the login PATH and the sandbox's first look are no part of a call.
    if (tool.run(input, inShell).isError || tool.run(input, confined).isError) {
        state.SkipWithError("the call failed");
        return;
    }

    std::vector<double> shell;
    std::vector<double> sandbox;
    const auto timed = [&](const ToolContext &context, std::vector<double> &times) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(tool.run(input, context));
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    };
    for (auto _ : state) {
        timed(inShell, shell);
        timed(confined, sandbox);
    }
    state.counters["shell_ms"] = median(shell);
    state.counters["confined_ms"] = median(sandbox);
    state.counters["added_ms"] = median(sandbox) - median(shell);
    session->shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}
BENCHMARK(BM_ReadOnlyCall)->Iterations(100)->Unit(benchmark::kMillisecond);

} // namespace
