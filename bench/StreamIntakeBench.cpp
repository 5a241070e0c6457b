// Stream intake: one streamed model reply of N text deltas read through AnthropicClient's real
// stream (transport, server-sent events, event decoding, reply assembly) from a loopback server,
// on both roads: the messages protocol and a chat-completions provider translated on the way.
//
// Each run is a child process of its own, so its peak memory (VmHWM) is the whole process's and
// nothing of the server or of earlier runs is counted. The server, in this process, sends the
// reply as fast as the socket takes it: one HTTP chunk per event, as the services flush them.
// Figures per run: events per second (the text deltas after the first over the time from the
// first to the assembled reply: the stream's own rate), the time from sending the request to the
// first text delta (the wait before it flows), the whole request, the process's peak memory and
// CPU time. The benchmark's time is the whole request. Medians of the repetitions.

#include "OndrixCore/Anthropic/AnthropicClient.h"
#include "OndrixCore/Foundation/URLSessionTransport.h"
#include "bench/LoopbackListener.h"

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <netinet/in.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

using namespace ondrix;

namespace {

enum class Road { messages, chat };

// How the reply is read: assembled in place (complete(), MessageEventStream::next(accumulator)),
// or as event objects each applied to an accumulator (next(), then apply()).
enum class Reading { assembled, events };

// 17 bytes a delta: 100,000 deltas make an answer of 1.7 MB.
std::string piece(size_t i)
{
    char text[32];
    std::snprintf(text, sizeof text, "word %06zu text ", i % 1000000);
    return text;
}

void appendChunk(std::string &out, const std::string &event)
{
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", event.size());
    out += size;
    out += event;
    out += "\r\n";
}

// The whole HTTP response: head, then every event as its own chunk.
std::string replyBytes(Road road, size_t count)
{
    std::string out = "HTTP/1.1 200 OK\r\n"
                      "Content-Type: text/event-stream\r\n"
                      "Transfer-Encoding: chunked\r\n"
                      "Connection: close\r\n\r\n";
    if (road == Road::messages) {
        appendChunk(out, "event: message_start\ndata: {\"type\":\"message_start\",\"message\":"
                         "{\"id\":\"msg_bench\",\"type\":\"message\",\"role\":\"assistant\","
                         "\"model\":\"claude-opus-5\",\"content\":[],\"stop_reason\":null,"
                         "\"usage\":{\"input_tokens\":25,\"output_tokens\":1}}}\n\n");
        appendChunk(out, "event: content_block_start\ndata: {\"type\":\"content_block_start\","
                         "\"index\":0,\"content_block\":{\"type\":\"text\",\"text\":\"\"}}\n\n");
        for (size_t i = 0; i < count; ++i) {
            appendChunk(out, "event: content_block_delta\ndata: {\"type\":\"content_block_delta\","
                             "\"index\":0,\"delta\":{\"type\":\"text_delta\",\"text\":\"" +
                                 piece(i) + "\"}}\n\n");
            if (i % 5000 == 4999)
                appendChunk(out, "event: ping\ndata: {\"type\": \"ping\"}\n\n");
        }
        appendChunk(out, "event: content_block_stop\ndata: {\"type\":\"content_block_stop\","
                         "\"index\":0}\n\n");
        appendChunk(out, "event: message_delta\ndata: {\"type\":\"message_delta\",\"delta\":"
                         "{\"stop_reason\":\"end_turn\",\"stop_sequence\":null},\"usage\":"
                         "{\"output_tokens\":" +
                             std::to_string(count) + "}}\n\n");
        appendChunk(out, "event: message_stop\ndata: {\"type\":\"message_stop\"}\n\n");
    } else {
        const std::string head = "data: {\"id\":\"chatcmpl-bench\",\"object\":\"chat.completion."
                                 "chunk\",\"created\":1760000000,\"model\":\"gpt-5\","
                                 "\"system_fingerprint\":null,\"choices\":[{\"index\":0,";
        appendChunk(out, head + "\"delta\":{\"role\":\"assistant\",\"content\":\"\"},"
                                "\"finish_reason\":null}]}\n\n");
        for (size_t i = 0; i < count; ++i)
            appendChunk(out, head + "\"delta\":{\"content\":\"" + piece(i) +
                                 "\"},\"finish_reason\":null}]}\n\n");
        appendChunk(out, head + "\"delta\":{},\"finish_reason\":\"stop\"}]}\n\n");
        appendChunk(out, "data: {\"id\":\"chatcmpl-bench\",\"object\":\"chat.completion.chunk\","
                         "\"created\":1760000000,\"model\":\"gpt-5\",\"choices\":[],\"usage\":"
                         "{\"prompt_tokens\":25,\"completion_tokens\":" +
                             std::to_string(count) +
                             ",\"total_tokens\":" + std::to_string(count + 25) + "}}\n\n");
        appendChunk(out, "data: [DONE]\n\n");
    }
    out += "0\r\n\r\n";
    return out;
}

// ---- the client: one run in a child process ---------------------------------------------

struct RunResult
{
    double seconds = 0;          // request sent to reply assembled
    double firstTextSeconds = 0; // request sent to the first text delta
    double peakMiB = 0;          // VmHWM of the whole process
    double cpuSeconds = 0;       // the whole process's CPU time, start-up included
};

double peakMiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    }
    return 0;
}

int runClient(Road road, Reading reading, size_t count, int port)
{
    using Clock = std::chrono::steady_clock;
    const std::string base = "http://127.0.0.1:" + std::to_string(port);
    const AnthropicClient client(
        [] { return std::optional<std::string>("bench-key"); },
        std::make_shared<URLSessionTransport>(), *URL::parse(base), *URL::parse(base),
        [](SecretKey) { return std::optional<std::string>("bench-key"); },
        [&](const Provider &, bool) { return *URL::parse(base + "/v1"); }, 0);
    MessagesRequest request;
    request.model = road == Road::messages ? "claude-opus-5" : "openai:gpt-5";
    request.maxTokens = 64000;
    request.stream = true;
    request.messages = {{Role::user, {ContentBlock::text("Write a long story.")}}};

    const Clock::time_point start = Clock::now();
    Clock::time_point firstText;
    size_t texts = 0;
    const auto onDelta = [&](const StreamDelta &delta) {
        if (delta.kind == StreamDelta::Kind::text && texts++ == 0)
            firstText = Clock::now();
    };
    AssembledMessage reply;
    if (reading == Reading::assembled) {
        reply = client.complete(request, {}, onDelta);
    } else {
        MessageEventStream stream = client.streamEvents(request);
        MessageAccumulator accumulator;
        while (std::optional<JSONValue> event = stream.next()) {
            for (const StreamDelta &delta : accumulator.apply(*event))
                onDelta(delta);
        }
        reply = accumulator.message();
    }
    const Clock::time_point end = Clock::now();

    const auto *text =
        reply.content.empty() ? nullptr : reply.content.front().as<ContentBlock::Text>();
    if (texts != count || !text || text->text.size() != count * piece(0).size()) {
        std::fprintf(stderr, "StreamIntakeBench: the reply came out wrong (%zu deltas)\n", texts);
        return 1;
    }
    const auto seconds = [&](Clock::time_point at) {
        return std::chrono::duration<double>(at - start).count();
    };
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto cpuSeconds = [](const timeval &t) { return double(t.tv_sec) + t.tv_usec / 1e6; };
    std::printf("%.9f %.9f %.3f %.6f\n", seconds(end), seconds(firstText), peakMiB(),
                cpuSeconds(usage.ru_utime) + cpuSeconds(usage.ru_stime));
    return 0;
}

// ---- the server and the runs ------------------------------------------------------------

// Serves `reply` to every connection, one at a time, after reading the request.
class LoopbackServer
{
public:
    LoopbackServer()
    {
        const bench::LoopbackListener listener =
            bench::listenOnLoopback(8, "StreamIntakeBench: loopback server");
        m_socket = listener.socket;
        m_port = listener.port;
    }
    ~LoopbackServer()
    {
        ::shutdown(m_socket, SHUT_RDWR);
        ::close(m_socket);
    }

    int port() const { return m_port; }

    // Serves one connection with `reply`; blocks until it is written.
    void serveOne(const std::string &reply)
    {
        const int connection = ::accept(m_socket, nullptr, nullptr);
        if (connection < 0)
            return;
        // The request: its head, then as many body bytes as Content-Length says.
        std::string request;
        char buffer[65536];
        size_t needed = std::string::npos;
        while (request.size() < needed) {
            const ssize_t got = ::read(connection, buffer, sizeof buffer);
            if (got <= 0)
                break;
            request.append(buffer, size_t(got));
            const size_t headEnd = request.find("\r\n\r\n");
            if (needed == std::string::npos && headEnd != std::string::npos) {
                size_t length = 0;
                const size_t field = request.find("Content-Length: ");
                if (field != std::string::npos && field < headEnd)
                    length = std::strtoul(request.c_str() + field + 16, nullptr, 10);
                needed = headEnd + 4 + length;
            }
        }
        for (size_t sent = 0; sent < reply.size();) {
            // MSG_NOSIGNAL: a client that leaves early must not end the server with SIGPIPE.
            const ssize_t wrote =
                ::send(connection, reply.data() + sent,
                       std::min<size_t>(reply.size() - sent, 65536), MSG_NOSIGNAL);
            if (wrote <= 0)
                break;
            sent += size_t(wrote);
        }
        ::shutdown(connection, SHUT_WR);
        while (::read(connection, buffer, sizeof buffer) > 0) {
        }
        ::close(connection);
    }

private:
    int m_socket = -1;
    int m_port = 0;
};

RunResult runChild(Road road, Reading reading, size_t count, LoopbackServer &server,
                   const std::string &reply)
{
    std::thread serving([&] { server.serveOne(reply); });
    const std::string roadArgument = road == Road::messages ? "messages" : "chat";
    const std::string readingArgument = reading == Reading::assembled ? "assembled" : "events";
    const std::string countArgument = std::to_string(count);
    const std::string portArgument = std::to_string(server.port());
    char *const arguments[] = {const_cast<char *>("StreamIntakeBench"),
                               const_cast<char *>("--client"),
                               const_cast<char *>(roadArgument.c_str()),
                               const_cast<char *>(countArgument.c_str()),
                               const_cast<char *>(portArgument.c_str()),
                               const_cast<char *>(readingArgument.c_str()),
                               nullptr};
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) {
        std::perror("StreamIntakeBench: pipe");
        std::exit(1);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    pid_t child = 0;
    // The program's own path rather than /proc/self/exe, so profiles name the child after it.
    const std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
    if (posix_spawn(&child, program.c_str(), &actions, nullptr, arguments, environ) != 0) {
        std::perror("StreamIntakeBench: posix_spawn");
        std::exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    std::string output;
    char buffer[256];
    ssize_t got;
    while ((got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0)
        output.append(buffer, size_t(got));
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    serving.join();
    RunResult result;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        std::sscanf(output.c_str(), "%lf %lf %lf %lf", &result.seconds, &result.firstTextSeconds,
                    &result.peakMiB, &result.cpuSeconds) != 4) {
        std::fprintf(stderr, "StreamIntakeBench: the client run failed\n");
        std::exit(1);
    }
    return result;
}

void BM_StreamIntake(benchmark::State &state, Road road, Reading reading)
{
    const size_t count = size_t(state.range(0));
    const std::string reply = replyBytes(road, count);
    LoopbackServer server;
    RunResult last;
    for (auto _ : state) {
        last = runChild(road, reading, count, server, reply);
        state.SetIterationTime(last.seconds);
    }
    state.counters["events/s"] = double(count - 1) / (last.seconds - last.firstTextSeconds);
    state.counters["first_text_ms"] = last.firstTextSeconds * 1000;
    state.counters["request_ms"] = last.seconds * 1000;
    state.counters["peak_MiB"] = last.peakMiB;
    state.counters["cpu_ms"] = last.cpuSeconds * 1000;
}

void applyRuns(benchmark::internal::Benchmark *benchmark)
{
    benchmark->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true)->UseManualTime()->Unit(
        benchmark::kMillisecond);
}
BENCHMARK_CAPTURE(BM_StreamIntake, messages, Road::messages, Reading::assembled)
    ->Arg(10000)
    ->Arg(100000)
    ->Apply(applyRuns);
BENCHMARK_CAPTURE(BM_StreamIntake, chat, Road::chat, Reading::assembled)
    ->Arg(10000)
    ->Arg(100000)
    ->Apply(applyRuns);
// The same replies read as event objects, one JSONValue each, then applied.
BENCHMARK_CAPTURE(BM_StreamIntake, messages_events, Road::messages, Reading::events)
    ->Arg(100000)
    ->Apply(applyRuns);
BENCHMARK_CAPTURE(BM_StreamIntake, chat_events, Road::chat, Reading::events)
    ->Arg(100000)
    ->Apply(applyRuns);

} // namespace

// Besides the benchmarks, for profiling one side alone:
//   StreamIntakeBench --serve messages|chat N     serves the reply until killed (prints the port)
//   StreamIntakeBench --client messages|chat N PORT [assembled|events]   one run against it
int main(int argc, char **argv)
{
    if (argc >= 4 && argc <= 6 && argv[1][0] == '-' && argv[1][1] == '-') {
        const Road road = std::strcmp(argv[2], "chat") == 0 ? Road::chat : Road::messages;
        const size_t count = std::strtoul(argv[3], nullptr, 10);
        if (argc >= 5 && std::strcmp(argv[1], "--client") == 0) {
            const Reading reading = argc == 6 && std::strcmp(argv[5], "events") == 0
                                        ? Reading::events
                                        : Reading::assembled;
            return runClient(road, reading, count, std::atoi(argv[4]));
        }
        if (argc == 4 && std::strcmp(argv[1], "--serve") == 0) {
            const std::string reply = replyBytes(road, count);
            LoopbackServer server;
            std::printf("%d\n", server.port());
            std::fflush(stdout);
            while (true)
                server.serveOne(reply);
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
