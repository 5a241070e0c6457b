// fake-model-server PORT: a stand-in model service on 127.0.0.1:PORT that speaks the messages
// protocol and replays a short conversation (FakeModelConversation): thinking, a Markdown answer
// and a tool call, then a closing answer. For trying the ask panel without a provider. It belongs
// to the Debug build with its tests (`make build` builds it; `make run` builds only the program):
//
//   cmake --build build/debug --target fake-model-server
//   build/debug/tests/support/fake-model-server 18765 &
//   ANTHROPIC_API_KEY=test ONDRIX_ANTHROPIC_BASE_URL=http://127.0.0.1:18765 make run
//
// Runs until it is interrupted (Ctrl+C) or terminated.

#include "tests/support/FakeModelConversation.h"

#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <pthread.h>
#include <string_view>

int main(int argc, char **argv)
{
    int port = 0;
    const std::string_view text = argc == 2 ? std::string_view(argv[1]) : std::string_view();
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (argc != 2 || error != std::errc() || end != text.data() + text.size() || port < 1 ||
        port > 65535) {
        std::fprintf(stderr, "usage: fake-model-server PORT (1 to 65535)\n");
        return 2;
    }

    // A client that hangs up in the middle of a reply fails that write instead of ending the
    // server.
    std::signal(SIGPIPE, SIG_IGN);
    // The signals that end the server are waited for, not handled: block them in every thread.
    sigset_t endSignals;
    sigemptyset(&endSignals);
    sigaddset(&endSignals, SIGINT);
    sigaddset(&endSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &endSignals, nullptr);

    try {
        ondrix::test::ScriptedHTTPServer server(&ondrix::test::FakeModelConversation::reply, port);
        std::printf("fake-model-server: listening on %s\n", server.baseURL().c_str());
        std::fflush(stdout);
        int signal = 0;
        sigwait(&endSignals, &signal);
    } catch (const std::exception &failure) {
        std::fprintf(stderr, "fake-model-server: %s\n", failure.what());
        return 1;
    }
    return 0;
}
