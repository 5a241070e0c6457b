// The shell command risk classifier's cost over the length of a command, judged as the bash tool
// judges it: from a known folder (links looked up, repositories read) in a temporary project
// beside a temporary home. The goal: time grows linearly with the command, and an everyday
// command takes well under a few milliseconds.
//
// - ChainOfCds/N: "cd ./d1; cd ./d2; ...; ls" (every cd may fail, so every folder stays possible:
//   the folders the classifier keeps are bounded).
// - BuildLine/N: "cd p1 && make && cd .. && cd p2 && make && cd .. ..." over N projects.
// - Pipeline/N: "cat notes.txt | grep x | sort | ..." with N stages.
// - Everyday: one of a handful of everyday commands per iteration, in turn.

#include "OndrixSystem/Shell/BashSafety.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A project with a repository in a temporary folder, beside a home with its data folder.
struct Place
{
    fs::path root;
    fs::path project;
    ondrix::BashSafety::DataFolder dataFolder;

    Place()
    {
        char pattern[] = "/tmp/ondrix-bench-XXXXXX";
        root = ::mkdtemp(pattern);
        const auto home = root / "home";
        project = root / "project";
        fs::create_directories(home / ".local/share/Ondrix");
        fs::create_directories(project / ".git/objects");
        fs::create_directories(project / ".git/refs");
        std::ofstream(project / ".git/HEAD") << "ref: refs/heads/main\n";
        std::ofstream(project / ".git/config")
            << "[core]\n\trepositoryformatversion = 0\n\tbare = false\n";
        std::ofstream(project / "notes.txt") << "notes\n";
        dataFolder = {home / ".local/share/Ondrix", home, home / ".local/share"};
    }
    ~Place()
    {
        std::error_code error;
        fs::remove_all(root, error);
    }
};

const Place &place()
{
    static const Place made;
    return made;
}

void judge(benchmark::State &state, const std::string &command)
{
    const auto &where = place();
    for (auto _ : state) {
        const auto risk =
            ondrix::BashSafety::classify(command, where.dataFolder, where.project, where.project);
        benchmark::DoNotOptimize(risk);
    }
    state.SetComplexityN(state.range(0));
    state.counters["bytes"] = static_cast<double>(command.size());
}

void ChainOfCds(benchmark::State &state)
{
    std::string command;
    for (int64_t i = 1; i <= state.range(0); ++i)
        command += "cd ./d" + std::to_string(i) + "; ";
    judge(state, command + "ls");
}

void BuildLine(benchmark::State &state)
{
    std::string command;
    for (int64_t i = 1; i <= state.range(0); ++i)
        command +=
            (i > 1 ? " && " : "") + std::string("cd p") + std::to_string(i) + " && make && cd ..";
    judge(state, command);
}

void Pipeline(benchmark::State &state)
{
    static const char *stages[] = {"grep x",   "sort",          "uniq -c",    "sort -rn",
                                   "head -20", "cut -d' ' -f2", "tr a-z A-Z", "wc -l"};
    std::string command = "cat notes.txt";
    for (int64_t i = 0; i < state.range(0); ++i)
        command += std::string(" | ") + stages[i % 8];
    judge(state, command);
}

void Everyday(benchmark::State &state)
{
    static const std::vector<std::string> commands = {
        "ls -la",
        "git status --short",
        "cd src && grep -rn 'TODO' . | head -20",
        "make -j4 && ./build/tests",
        "rm -rf build && cmake -S . -B build",
        "find . -name '*.o' -delete",
        "cat notes.txt | sort | uniq -c | sort -rn | head",
        "curl -sSL https://example.com/api | jq '.items[] | .name'",
        "cp notes.txt notes.bak && sed -i 's/a/b/' notes.txt",
        "python3 -m venv .venv && . .venv/bin/activate && pip install -r requirements.txt",
    };
    const auto &where = place();
    size_t next = 0;
    for (auto _ : state) {
        const auto risk = ondrix::BashSafety::classify(commands[next], where.dataFolder,
                                                       where.project, where.project);
        benchmark::DoNotOptimize(risk);
        next = (next + 1) % commands.size();
    }
}

BENCHMARK(ChainOfCds)->RangeMultiplier(2)->Range(1, 128)->Arg(100)->Complexity(benchmark::oN);
BENCHMARK(BuildLine)->RangeMultiplier(2)->Range(1, 128)->Arg(100)->Complexity(benchmark::oN);
BENCHMARK(Pipeline)->RangeMultiplier(2)->Range(1, 256)->Complexity(benchmark::oN);
BENCHMARK(Everyday);

} // namespace
