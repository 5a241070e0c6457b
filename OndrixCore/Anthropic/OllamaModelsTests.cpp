/*
 * Runs the model-listing and warm-up calls against fake servers on real sockets, and against a
 * recording transport for what a server cannot see. The server tests script a reply or set up the
 * server, make the call, then check the result and the requests received. Failures are checked in
 * two ways, since the local server's calls swallow them while OpenAICompat::listModels reports
 * them by throwing. The last test makes its calls in a fixed order and reads the recorded requests
 * back by index.
 */
#include "OndrixCore/Anthropic/AnthropicClient.h"
#include "OndrixCore/Anthropic/OllamaModels.h"
#include "OndrixCore/Anthropic/OpenAICompat.h"
#include "OndrixCore/Foundation/TransportError.h"
#include "OndrixCore/Foundation/URLSessionTransport.h"
#include "tests/support/FakeModelServers.h"
#include "tests/support/RawSocketServer.h"

#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <vector>

namespace ondrix {
namespace {

using test::FakeChatCompletionsServer;
using test::FakeOllamaServer;
using test::ScriptedReply;

// For addresses known to be valid: the result of parse is dereferenced at once.
URL url(const std::string &text)
{
    return *URL::parse(text);
}

// Keeps the order of the models, so comparing the result also checks the sorting.
std::vector<std::string> ids(const std::vector<ModelInfo> &models)
{
    std::vector<std::string> result;
    for (const ModelInfo &model : models)
        result.push_back(model.id);
    return result;
}

TEST(OllamaModels, DefaultAddressIsTheLoopbackPort)
{
    EXPECT_EQ(OllamaModels::defaultBaseURL(), url("http://127.0.0.1:11434"));
}

TEST(OllamaModels, InstalledModelsAreSortedLocalRows)
{
    FakeOllamaServer ollama;
    URLSessionTransport transport;
    // Six entries, of which two count. The others lack a name, are empty, are no object, or have a
    // number as the name; they must be skipped without losing the good ones around them.
    ollama.server().enqueue(
        "GET", "/api/tags",
        ScriptedReply::whole(200, R"({"models":[{"name":"qwen3:8b"},{"size":5},{},"x",
            {"name":"llama3.2:latest"},{"name":7}]})"));
    const std::vector<ModelInfo> models = OllamaModels::installed(url(ollama.baseURL()), transport);
    // The server lists qwen3 first, so this order shows that the result was sorted. The "local:"
    // prefix is added by the catalogue and is not in the reply.
    EXPECT_EQ(ids(models), (std::vector<std::string>{"local:llama3.2:latest", "local:qwen3:8b"}));
    EXPECT_EQ(models[0], ModelCatalog::local("llama3.2:latest"));
    EXPECT_EQ(models[0].displayName, "llama3.2:latest (local, free)");
    EXPECT_EQ(ollama.requests().at(0).method, "GET");
}

TEST(OllamaModels, AnyFailureMeansNoModels)
{
    URLSessionTransport transport;
    // In turn: a success status other than 200, a body that is not JSON, a well-formed list under
    // an error status, and "models" holding an object where an array is expected.
    const ScriptedReply replies[] = {
        ScriptedReply::whole(204, ""),
        ScriptedReply::whole(200, "not json"),
        ScriptedReply::whole(500, R"({"models":[{"name":"a"}]})"),
        ScriptedReply::whole(200, R"({"models":{"name":"a"}})"),
    };
    for (const ScriptedReply &reply : replies) {
        // A new server for each reply, so that a scripted answer left over from one round cannot
        // serve the next.
        FakeOllamaServer ollama({"a"});
        ollama.server().enqueue("GET", "/api/tags", reply);
        EXPECT_TRUE(OllamaModels::installed(url(ollama.baseURL()), transport).empty());
    }
    // Here the connection itself fails, so the error comes from the transport and not from a
    // reply.
    test::RefusingPort port;
    EXPECT_TRUE(OllamaModels::installed(url(port.baseURL()), transport).empty());
    // The stop is requested before the call starts, so the outcome does not depend on timing.
    std::stop_source stopped;
    stopped.request_stop();
    FakeOllamaServer ollama({"a"});
    EXPECT_TRUE(
        OllamaModels::installed(url(ollama.baseURL()), transport, stopped.get_token()).empty());
}

TEST(OllamaModels, PrewarmPostsTheModelAndTellsWhetherItLoaded)
{
    FakeOllamaServer ollama({"qwen3:8b"});
    URLSessionTransport transport;
    EXPECT_TRUE(OllamaModels::prewarm("qwen3:8b", "30m", url(ollama.baseURL()), transport));
    // The server was set up with qwen3:8b alone, so this name is refused, and the refusal arrives
    // as a plain false.
    EXPECT_FALSE(OllamaModels::prewarm("missing", "30m", url(ollama.baseURL()), transport));
    const auto received = ollama.requests();
    // Stops the test here if a request is missing, because the lines below index into the list.
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].method, "POST");
    EXPECT_EQ(received[0].path, "/api/generate");
    EXPECT_EQ(received[0].header("content-type"), "application/json");
    // Both sides are parsed, so the order of members in the text does not matter.
    EXPECT_EQ(
        JSONValue::parse(received[0].body),
        JSONValue::parse(R"({"model":"qwen3:8b","prompt":"","stream":false,"keep_alive":"30m"})"));

    test::RefusingPort port;
    EXPECT_FALSE(OllamaModels::prewarm("qwen3:8b", "30m", url(port.baseURL()), transport));
}

TEST(OpenAICompatListModels, ReadsEveryListShapeAndKeepsChatModels)
{
    struct Case
    {
        std::string body;
        std::vector<std::string> names;
    };
    // The rows cover a list under "data", one under "models", a bare array, and a "data" that is
    // no array. In the third row the id 7 is not a string, so the name is used instead; entries
    // with neither are skipped. The reply has b-model first, so the expected order also checks the
    // sorting.
    const Case cases[] = {
        {R"({"data":[{"id":"gpt-5"},{"id":"text-embedding-3-small"},{"id":"whisper-1"}]})",
         {"gpt-5"}},
        {R"({"models":[{"name":"models/gemini-2.5-flash"},{"name":"models/embedding-001"}]})",
         {"gemini-2.5-flash"}},
        {R"([{"id":"b-model"},{"id":7,"name":"A-model"},{},{"other":1},"c"])",
         {"A-model", "b-model"}},
        {R"({"data":"nothing"})", {}},
    };
    URLSessionTransport transport;
    for (const Case &c : cases) {
        FakeChatCompletionsServer provider;
        provider.server().enqueue("GET", provider.modelsPath(), ScriptedReply::whole(200, c.body));
        EXPECT_EQ(
            OpenAICompat::listModels(Provider::gemini(), url(provider.baseURL()), "key", transport),
            c.names)
            << c.body;
    }
}

TEST(OpenAICompatListModels, SendsTheKeyOnlyWhenThereIsOne)
{
    FakeChatCompletionsServer provider;
    provider.setModels({"m"});
    URLSessionTransport transport;
    // An empty key must behave like a missing one: the first call sends the header and the other
    // two do not.
    OpenAICompat::listModels(Provider::custom(), url(provider.baseURL()), "sk-1", transport);
    OpenAICompat::listModels(Provider::custom(), url(provider.baseURL()), "", transport);
    OpenAICompat::listModels(Provider::custom(), url(provider.baseURL()), std::nullopt, transport);
    const auto received = provider.requests();
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[0].path, "/v1/models");
    EXPECT_EQ(received[0].header("authorization"), "Bearer sk-1");
    EXPECT_EQ(received[1].header("authorization"), std::nullopt);
    EXPECT_EQ(received[2].header("authorization"), std::nullopt);
}

TEST(OpenAICompatListModels, ReportsRefusalsBadBodiesAndTransportErrors)
{
    URLSessionTransport transport;
    FakeChatCompletionsServer provider;
    provider.setAcceptedKey("good");
    // Written as try and catch because the error's whole value is compared, not just its type.
    // FAIL covers the case where nothing is thrown.
    try {
        OpenAICompat::listModels(Provider::openAI(), url(provider.baseURL()), "bad", transport);
        FAIL() << "expected a provider error";
    } catch (const AnthropicError &error) {
        EXPECT_EQ(error,
                  AnthropicError::provider("OpenAI (GPT, Codex)", 401, "invalid_request_error",
                                           "Incorrect API key provided."));
    }

    // A success status with an unreadable body: there is no refusal to report, so the parser's own
    // JSONError reaches the caller.
    provider.server().enqueue("GET", provider.modelsPath(), ScriptedReply::whole(200, "<html>"));
    EXPECT_THROW(
        OpenAICompat::listModels(Provider::openAI(), url(provider.baseURL()), "good", transport),
        JSONError);

    // With nothing listening there is no status to turn into a provider error, and the transport's
    // error passes through unchanged.
    test::RefusingPort port;
    try {
        OpenAICompat::listModels(Provider::openAI(), url(port.baseURL()), "good", transport);
        FAIL() << "expected a transport error";
    } catch (const TransportError &error) {
        EXPECT_EQ(error.code(), TransportErrorCode::cannotConnectToHost);
    }
}

// Records the requests it is given and answers each with a fixed response; for what cannot be
// seen on the wire (time-outs).
class RecordingTransport final : public HTTPTransport
{
public:
    HTTPResponse send(const HTTPRequest &request, std::stop_token) override
    {
        std::lock_guard lock(m_mutex);
        requests.push_back(request);
        // An empty object parses without error and holds no list, so the listing calls finish
        // normally with no names.
        return HTTPResponse{200, {}, "{}"};
    }
    // Records like send, then hands back a stream that is already finished, so a reader finds its
    // end at once instead of waiting for lines.
    HTTPLineStream streamLines(const HTTPRequest &request, std::stop_token) override
    {
        std::lock_guard lock(m_mutex);
        requests.push_back(request);
        HTTPLineStream stream;
        stream.statusCode = 200;
        stream.lines.finish();
        return stream;
    }

    // Filled under the lock by both methods, in the order of the calls; the test reads it once its
    // calls have returned.
    std::vector<HTTPRequest> requests;

private:
    std::mutex m_mutex;
};

TEST(ModelServices, RequestsCarryTheirTimeOuts)
{
    auto transport = std::make_shared<RecordingTransport>();
    OllamaModels::installed(url("http://127.0.0.1:9"), *transport);
    OllamaModels::prewarm("m", "5m", url("http://127.0.0.1:9"), *transport);
    OpenAICompat::listModels(Provider::groq(), url("http://127.0.0.1:9/openai/v1"), "k",
                             *transport);
    // The key callbacks return a fixed text, so the test needs no stored keys.
    const AnthropicClient client([] { return std::string("k"); }, transport,
                                 url("http://127.0.0.1:9"), url("http://127.0.0.1:9"),
                                 [](SecretKey) { return std::string("k"); });
    MessagesRequest request;
    // The two model ids take different routes: the bare one goes to the messages address given
    // above, the prefixed one to the chat completions address of its provider.
    request.model = "claude-opus-5";
    client.streamEvents(request);
    request.model = "groq:llama-4";
    client.streamEvents(request);

    // Must hold before the indexing below. The indexes follow the calls: 0 installed, 1 prewarm, 2
    // listModels, 3 and 4 the two streams.
    ASSERT_EQ(transport->requests.size(), 5u);
    EXPECT_EQ(transport->requests[0].timeoutSeconds, 3);
    EXPECT_EQ(transport->requests[1].timeoutSeconds, 30);
    EXPECT_EQ(transport->requests[2].timeoutSeconds, 30);
    // "models" is appended to the path of the base address, so /openai/v1 is kept.
    EXPECT_EQ(transport->requests[2].url, url("http://127.0.0.1:9/openai/v1/models"));
    EXPECT_EQ(transport->requests[3].timeoutSeconds, 600);
    EXPECT_EQ(transport->requests[4].timeoutSeconds, 600);
    // Without an override the provider's own address is used.
    EXPECT_EQ(transport->requests[4].url, url(Provider::groq().baseURL + "/chat/completions"));
}

} // namespace
} // namespace ondrix
