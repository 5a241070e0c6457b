// Writing the request body of one agent step: the whole conversation (about 10 MB, mostly
// screenshots as base64) turned into the compact JSON text sent to the model, as every step of a
// long session does. Straight from the request (bodyJSON), and through the body's JSONValue.

#include "BenchConversation.h"

#include <benchmark/benchmark.h>

using namespace ondrix;

namespace {

const MessagesRequest &request()
{
    static const MessagesRequest value = bench::conversationRequest(10 << 20);
    return value;
}

void BM_BodyThroughValue(benchmark::State &state)
{
    const MessagesRequest &conversation = request(); // built before the clock starts
    size_t bytes = 0;
    for (auto _ : state) {
        const std::string body = conversation.body().jsonString();
        bytes = body.size();
        benchmark::DoNotOptimize(body.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_BodyThroughValue)->Unit(benchmark::kMillisecond);

void BM_BodyWrittenDirectly(benchmark::State &state)
{
    const MessagesRequest &conversation = request();
    size_t bytes = 0;
    for (auto _ : state) {
        const std::string body = conversation.bodyJSON();
        bytes = body.size();
        benchmark::DoNotOptimize(body.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_BodyWrittenDirectly)->Unit(benchmark::kMillisecond);

} // namespace
