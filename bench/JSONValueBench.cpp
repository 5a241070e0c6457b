// Parse and write speed of JSONValue: the request body of a long conversation (about 10 MB:
// text, tool calls, screenshots as base64), which is what stored conversations and replayed
// requests look like, and a document of about 1 MB of records with numbers, nested lists and
// escapes, like service payloads.

#include "BenchConversation.h"
#include "OndrixCore/Foundation/JSONValue.h"

#include <benchmark/benchmark.h>
#include <string>

using namespace ondrix;

namespace {

JSONValue makeDocument(size_t targetBytes)
{
    JSONValue::Array items;
    // No end condition here: the size test at the bottom is the way out.
    for (int i = 0;; ++i) {
        JSONValue::Array tags;
        for (int t = 0; t < 5; ++t)
            tags.emplace_back("tag-" + std::to_string((i * 7 + t) % 97));
        // The fields cover different number paths: whole numbers, fractions, and doubles from 1e16
        // up, where neighbours are 2 apart, so 1e16 + 1 is stored as 1e16. Every fifth record has
        // a null parent.
        items.push_back(JSONValue::object({
            {"id", i},
            {"title", "Item number " + std::to_string(i) + " — with “quotes” and a path /a/b"},
            {"body", std::string(200, 'x') + "\n\t\"escaped\"\\ end"},
            {"score", i * 0.37},
            {"large", 1e16 + i},
            {"done", i % 3 == 0},
            {"parent", i % 5 == 0 ? JSONValue() : JSONValue(i / 5)},
            {"tags", tags},
            {"meta", JSONValue::object({{"created", 1740821400 + i}, {"source", "bench"}})},
        }));
        // Measuring copies and writes the whole array, so it is done once per 100 records, first
        // at i = 99. The document therefore holds a multiple of 100 records and is at least the
        // target size.
        if (i % 100 == 99 && JSONValue(items).jsonString().size() >= targetBytes)
            break;
    }
    return JSONValue(std::move(items));
}

const JSONValue &document()
{
    // Built once and shared by the three benchmarks below, which only read it.
    static const JSONValue value = makeDocument(1 << 20);
    return value;
}

void BM_ParseConversation(benchmark::State &state)
{
    const std::string text = bench::conversationRequest(10 << 20).body().jsonString();
    // The parsed value is a temporary, so each iteration also times freeing it.
    for (auto _ : state)
        benchmark::DoNotOptimize(JSONValue::parse(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    // The request's real size, since the 10 << 20 asked for covers only its messages.
    state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_ParseConversation)->Unit(benchmark::kMillisecond);

void BM_Parse(benchmark::State &state)
{
    const std::string text = document().jsonString();
    for (auto _ : state)
        benchmark::DoNotOptimize(JSONValue::parse(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Parse)->Unit(benchmark::kMillisecond);

void BM_WriteCompact(benchmark::State &state)
{
    const JSONValue &value = document();
    size_t bytes = 0;
    for (auto _ : state) {
        const std::string text = value.jsonString();
        // The text is gone after each iteration; its size is kept for the throughput below.
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_WriteCompact)->Unit(benchmark::kMillisecond);

void BM_WritePrettyEscapedSlashes(benchmark::State &state)
{
    const JSONValue &value = document();
    size_t bytes = 0;
    for (auto _ : state) {
        // The throughput counts this longer output, with its indentation and escaped slashes, so
        // compare times with BM_WriteCompact rather than bytes per second. The /a/b in each title
        // gives the slash escaping work to do.
        const std::string text = value.serialized({.pretty = true, .escapeSlashes = true});
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_WritePrettyEscapedSlashes)->Unit(benchmark::kMillisecond);

} // namespace
