#pragma once
// A short conversation that a stand-in model service replays for every request, for trying the
// ask panel by hand (tests/support/fake-model-server) and for tests that want a whole turn:
// a request whose newest message carries no tool result is answered with a thinking summary,
// a Markdown answer streamed in pieces and a call of the read-only "recall" tool; one that
// carries a tool result is answered with a closing Markdown answer. GET v1/models lists one
// model. Pure; thread-safe.

#include "tests/support/ScriptedHTTPServer.h"

namespace ondrix::test {

class FakeModelConversation final
{
public:
    FakeModelConversation() = delete;

    // The reply to `request`, in the messages protocol; 404 for anything but the two paths.
    static ScriptedReply reply(const ReceivedRequest &request);
};

} // namespace ondrix::test
