#include "OndrixCore/Foundation/TransportError.h"
#include "OndrixCore/Foundation/URLSessionTransport.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/RawSocketServer.h"
#include "tests/support/TempDir.h"

#include <cstdio>
#include <cstring>
#include <future>
#include <gtest/gtest.h>
#include <latch>
#include <thread>

using namespace ondrix;
using ondrix::test::LoopbackServer;
using ondrix::test::RawSocketServer;
using ondrix::test::RefusingPort;

namespace {

HTTPRequest requestFor(const std::string &url)
{
    HTTPRequest request;
    request.url = URL::parse(url).value();
    return request;
}

const char kStreamHead[] = "HTTP/1.1 200 OK\r\n"
                           "Content-Type: text/event-stream\r\n"
                           "Transfer-Encoding: chunked\r\n\r\n";

// Accepts one connection, reads its request and answers with the streamed head.
std::unique_ptr<RawSocketServer::Connection> acceptStream(RawSocketServer &server)
{
    auto connection = server.accept();
    if (!connection)
        return nullptr;
    connection->readRequestHead();
    connection->write(kStreamHead);
    return connection;
}

TransportErrorCode codeOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const TransportError &error) {
        return error.code();
    }
    ADD_FAILURE() << "no TransportError thrown";
    return TransportErrorCode::other;
}

} // namespace

TEST(URLSessionTransport, SplitsStreamedBodiesIntoLinesOnLineFeedsOnly)
{
    // Each step is written as its own chunk once the lines of the step before have been read,
    // so bytes of one line (even of one character) really arrive in separate reads.
    struct Step
    {
        std::string bytes;
        std::vector<std::string> linesAfter;
    };
    struct Case
    {
        const char *name;
        std::vector<Step> steps;
        std::vector<std::string> linesAtEnd;
    };
    const std::string R = "\xEF\xBF\xBD";
    const std::vector<Case> cases = {
        {"CR LF ends a line without its CR", {{"a\r\nb\n", {"a", "b"}}}, {}},
        {"empty line and last line without LF", {{"a\n\nb", {"a", ""}}}, {"b"}},
        {"lone CR at the end stays", {{"x\na\r", {"x"}}}, {"a\r"}},
        {"CR inside a line stays", {{"a\rb\n", {"a\rb"}}}, {}},
        {"invalid UTF-8 becomes U+FFFD", {{"ok\xFFgo\n", {"ok" + R + "go"}}}, {}},
        {"character split across writes",
         {{"x\n\xC3", {"x"}}, {"\xA9t\r", {}}, {"\n", {"\xC3\xA9t"}}},
         {}},
        {"line split across writes",
         {{"hel", {}}, {"lo\nwor", {"hello"}}, {"ld\n", {"world"}}},
         {}},
        {"empty body", {}, {}},
    };
    URLSessionTransport transport;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RawSocketServer server;
        Channel<std::string> received;
        std::jthread client([&, out = received.sender()] {
            try {
                HTTPLineStream stream = transport.streamLines(requestFor(server.baseURL()), {});
                while (auto line = stream.lines.next())
                    out.push(*line);
                out.finish();
            } catch (...) {
                out.finish(std::current_exception());
            }
        });
        auto connection = acceptStream(server);
        ASSERT_TRUE(connection);
        for (const Step &step : c.steps) {
            connection->writeChunk(step.bytes);
            for (const std::string &expected : step.linesAfter)
                EXPECT_EQ(received.next(), expected);
        }
        connection->finishChunks();
        std::vector<std::string> rest;
        while (auto line = received.next())
            rest.push_back(*line);
        EXPECT_EQ(rest, c.linesAtEnd);
    }
}

TEST(URLSessionTransport, DeliversEachLineWhileTheServerHoldsTheConnection)
{
    RawSocketServer server;
    std::latch firstLineRead(1);
    std::jthread serverSide([&] {
        auto connection = acceptStream(server);
        if (!connection)
            return;
        connection->writeChunk("one\n");
        firstLineRead.wait();
        connection->writeChunk("two\n");
        connection->finishChunks();
    });
    URLSessionTransport transport;
    HTTPLineStream stream = transport.streamLines(requestFor(server.baseURL()), {});
    EXPECT_EQ(stream.statusCode, 200);
    EXPECT_EQ(stream.headers["content-type"], "text/event-stream");
    EXPECT_EQ(stream.lines.next(), "one");
    firstLineRead.count_down();
    EXPECT_EQ(stream.lines.next(), "two");
    EXPECT_EQ(stream.lines.next(), std::nullopt);
}

TEST(URLSessionTransport, DroppingTheStreamClosesTheConnection)
{
    RawSocketServer server;
    std::promise<bool> clientClosed;
    std::jthread serverSide([&] {
        auto connection = acceptStream(server);
        if (!connection) {
            clientClosed.set_value(false);
            return;
        }
        connection->writeChunk("first\n");
        clientClosed.set_value(connection->waitForClientClose());
    });
    URLSessionTransport transport;
    {
        HTTPLineStream stream = transport.streamLines(requestFor(server.baseURL()), {});
        EXPECT_EQ(stream.lines.next(), "first");
    }
    EXPECT_TRUE(clientClosed.get_future().get());
}

TEST(URLSessionTransport, RequestingTheStopTokenClosesTheConnection)
{
    RawSocketServer server;
    std::promise<bool> clientClosed;
    std::jthread serverSide([&] {
        auto connection = acceptStream(server);
        if (!connection) {
            clientClosed.set_value(false);
            return;
        }
        connection->writeChunk("first\n");
        clientClosed.set_value(connection->waitForClientClose());
    });
    URLSessionTransport transport;
    std::stop_source stop;
    HTTPLineStream stream = transport.streamLines(requestFor(server.baseURL()), stop.get_token());
    EXPECT_EQ(stream.lines.next(), "first");
    stop.request_stop();
    EXPECT_TRUE(clientClosed.get_future().get());
    EXPECT_THROW(stream.lines.next(), Cancelled);
}

TEST(URLSessionTransport, BrokenBodyEndsTheStreamWithAnErrorAndDropsThePartialLine)
{
    RawSocketServer server;
    std::jthread serverSide([&] {
        auto connection = acceptStream(server);
        if (!connection)
            return;
        connection->writeChunk("ok\npartial");
        connection->close(); // no final chunk: the body is cut short
    });
    URLSessionTransport transport;
    HTTPLineStream stream = transport.streamLines(requestFor(server.baseURL()), {});
    EXPECT_EQ(stream.lines.next(), "ok");
    EXPECT_THROW(stream.lines.next(), TransportError);
}

TEST(URLSessionTransport, CancellingASendClosesTheConnectionAndThrowsCancelled)
{
    RawSocketServer server;
    std::stop_source stop;
    std::promise<bool> clientClosed;
    std::jthread serverSide([&] {
        auto connection = server.accept();
        if (!connection) {
            stop.request_stop();
            clientClosed.set_value(false);
            return;
        }
        connection->readRequestHead();
        stop.request_stop(); // the request is in flight and unanswered
        clientClosed.set_value(connection->waitForClientClose());
    });
    URLSessionTransport transport;
    EXPECT_THROW(transport.send(requestFor(server.baseURL()), stop.get_token()), Cancelled);
    EXPECT_TRUE(clientClosed.get_future().get());
}

TEST(URLSessionTransport, ErrorStatusIsANormalResponse)
{
    LoopbackServer server;
    server.get("/missing", [](const httplib::Request &, httplib::Response &response) {
        response.status = 404;
        response.set_content("{\"error\":\"not found\"}", "application/json");
    });
    server.start();
    URLSessionTransport transport;
    HTTPResponse response = transport.send(requestFor(server.baseURL() + "/missing"), {});
    EXPECT_EQ(response.statusCode, 404);
    EXPECT_EQ(response.body, "{\"error\":\"not found\"}");
    EXPECT_EQ(response.headers["content-type"], "application/json");
}

TEST(URLSessionTransport, SendsMethodHeadersAndBodyAsGiven)
{
    LoopbackServer server;
    server.route("PUT", "/items/1",
                 [](const httplib::Request &request, httplib::Response &response) {
                     response.status = 201;
                     response.set_content(request.body, "text/plain");
                 });
    server.start();
    URLSessionTransport transport;
    HTTPRequest request = requestFor(server.baseURL() + "/items/1");
    request.method = "PUT";
    request.headers = {{"x-api-key", "secret"}, {"Content-Type", "application/json"}};
    request.body = "{\"name\":\"caf\xC3\xA9\"}";
    HTTPResponse response = transport.send(request, {});
    EXPECT_EQ(response.statusCode, 201);
    EXPECT_EQ(response.body, request.body);
    auto received = server.requests();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].method, "PUT");
    EXPECT_EQ(received[0].path, "/items/1");
    EXPECT_EQ(received[0].header("X-API-Key"), "secret");
    EXPECT_EQ(received[0].header("content-type"), "application/json");
    EXPECT_EQ(received[0].body, request.body);
}

TEST(URLSessionTransport, RefusesHeaderFieldsWithLineBreaks)
{
    URLSessionTransport transport;
    HTTPRequest request = requestFor("http://127.0.0.1:1/");
    request.headers = {{"x-note", "a\r\nx-injected: 1"}};
    EXPECT_EQ(codeOf([&] { transport.send(request, {}); }), TransportErrorCode::other);
}

TEST(URLSessionTransport, LowerCasesResponseHeaderNames)
{
    RawSocketServer server;
    std::jthread serverSide([&] {
        auto connection = server.accept();
        if (!connection)
            return;
        connection->readRequestHead();
        connection->write("HTTP/1.1 200 OK\r\n"
                          "CoNtEnT-TyPe: text/plain; charset=utf-8\r\n"
                          "X-Request-ID:   abc  \r\n"
                          "Content-Length: 2\r\n\r\nok");
        connection->waitForClientClose();
    });
    URLSessionTransport transport;
    HTTPResponse response = transport.send(requestFor(server.baseURL()), {});
    EXPECT_EQ(response.headers["content-type"], "text/plain; charset=utf-8");
    EXPECT_EQ(response.headers["x-request-id"], "abc");
    EXPECT_EQ(response.headers.count("CoNtEnT-TyPe"), 0u);
    EXPECT_EQ(response.body, "ok");
}

TEST(URLSessionTransport, FollowsRedirects)
{
    LoopbackServer server;
    server.get("/old", [](const httplib::Request &, httplib::Response &response) {
        response.set_redirect("/new", 302);
    });
    server.get("/new", [](const httplib::Request &, httplib::Response &response) {
        response.set_content("data: moved\n", "text/event-stream");
    });
    server.start();
    URLSessionTransport transport;
    HTTPResponse response = transport.send(requestFor(server.baseURL() + "/old"), {});
    EXPECT_EQ(response.statusCode, 200);
    EXPECT_EQ(response.body, "data: moved\n");
    HTTPLineStream stream = transport.streamLines(requestFor(server.baseURL() + "/old"), {});
    EXPECT_EQ(stream.statusCode, 200);
    EXPECT_EQ(stream.headers["content-type"], "text/event-stream");
    EXPECT_EQ(stream.lines.next(), "data: moved");
    EXPECT_EQ(stream.lines.next(), std::nullopt);
}

TEST(URLSessionTransport, RequestsCarryingAKeyAreNotRedirected)
{
    LoopbackServer elsewhere;
    elsewhere.get("/steal", [](const httplib::Request &, httplib::Response &response) {
        response.set_content("got it", "text/plain");
    });
    elsewhere.start();
    LoopbackServer server;
    const std::string target = elsewhere.baseURL() + "/steal";
    server.get("/v1/models", [&](const httplib::Request &, httplib::Response &response) {
        response.set_redirect(target, 307);
    });
    server.start();
    URLSessionTransport transport;
    for (const char *header : {"x-api-key", "Authorization"}) {
        HTTPRequest request = requestFor(server.baseURL() + "/v1/models");
        request.headers = {{header, "secret"}};
        EXPECT_EQ(transport.send(request, {}).statusCode, 307) << header;
        HTTPLineStream stream = transport.streamLines(request, {});
        EXPECT_EQ(stream.statusCode, 307) << header;
    }
    EXPECT_TRUE(elsewhere.requests().empty());
}

// Whichever variable names a proxy, a request to this computer goes to it directly, with or
// without a key; other addresses still take the proxy (so the variable is in force), unless the
// environment's own no-proxy list names them.
TEST(URLSessionTransport, RequestsToThisComputerNeverGoThroughAProxy)
{
    LoopbackServer proxy;
    for (const char *method : {"GET", "POST"})
        proxy.route(method, ".*", [](const httplib::Request &, httplib::Response &response) {
            response.set_content("proxied", "text/plain");
        });
    proxy.start();
    LoopbackServer server;
    server.get("/direct", [](const httplib::Request &, httplib::Response &response) {
        response.set_content("direct", "text/plain");
    });
    server.post("/direct", [](const httplib::Request &, httplib::Response &response) {
        response.set_content("direct", "text/plain");
    });
    server.start();
    const std::string port = std::to_string(server.port());
    const test::ScopedEnv noProxy("no_proxy", nullptr);
    const test::ScopedEnv noProxyUpper("NO_PROXY", nullptr);
    URLSessionTransport transport;

    struct Case
    {
        const char *variable;
        bool curlReadsItForHTTP; // curl leaves HTTP_PROXY alone for http:// addresses
    };
    const Case cases[] = {
        {"http_proxy", true}, {"HTTP_PROXY", false}, {"ALL_PROXY", true}, {"all_proxy", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.variable);
        const test::ScopedEnv proxied(c.variable, proxy.baseURL().c_str());
        for (const std::string host : {"127.0.0.1", "localhost"}) {
            HTTPRequest request = requestFor("http://" + host + ":" + port + "/direct");
            EXPECT_EQ(transport.send(request, {}).body, "direct") << host;
            request.method = "POST";
            request.headers = {{"authorization", "Bearer sk-local"}};
            EXPECT_EQ(transport.send(request, {}).body, "direct") << host;
            HTTPLineStream stream = transport.streamLines(request, {});
            EXPECT_EQ(stream.lines.next(), "direct") << host;
        }
        if (c.curlReadsItForHTTP) {
            // 0.0.0.0 reaches this computer too, but is no loopback address: it takes the proxy
            // unless the environment's own list names it.
            const std::string unlisted = "http://0.0.0.0:" + port + "/direct";
            EXPECT_EQ(transport.send(requestFor(unlisted), {}).body, "proxied");
            const test::ScopedEnv ownList("no_proxy", "example.org, 0.0.0.0");
            EXPECT_EQ(transport.send(requestFor(unlisted), {}).body, "direct");
            EXPECT_EQ(transport.send(requestFor("http://127.0.0.1:" + port + "/direct"), {}).body,
                      "direct");
        }
    }
    for (const auto &request : proxy.requests())
        EXPECT_EQ(request.path, "http://0.0.0.0:" + port + "/direct");
    EXPECT_EQ(proxy.requests().size(), 3u);
}

TEST(URLSessionTransport, RefusedConnectionIsCannotConnectToHost)
{
    RefusingPort port;
    URLSessionTransport transport;
    EXPECT_EQ(codeOf([&] { transport.send(requestFor(port.baseURL()), {}); }),
              TransportErrorCode::cannotConnectToHost);
    EXPECT_EQ(codeOf([&] { transport.streamLines(requestFor(port.baseURL()), {}); }),
              TransportErrorCode::cannotConnectToHost);
}

TEST(URLSessionTransport, SilentServerTimesOut)
{
    // The kernel completes the connection; the server never reads or answers.
    RawSocketServer server;
    URLSessionTransport transport;
    HTTPRequest request = requestFor(server.baseURL());
    request.timeoutSeconds = 1;
    try {
        transport.send(request, {});
        FAIL() << "no error";
    } catch (const TransportError &error) {
        EXPECT_EQ(error.code(), TransportErrorCode::timedOut);
        EXPECT_EQ(error.description(), "The request timed out.");
    }
}

TEST(URLSessionTransport, BodyLargerThanTheLimitFails)
{
    LoopbackServer server;
    server.get("/big", [](const httplib::Request &, httplib::Response &response) {
        response.set_content(std::string(2000, 'x'), "application/octet-stream");
    });
    server.start();
    URLSessionTransport transport;
    HTTPRequest request = requestFor(server.baseURL() + "/big");
    request.maxBodyBytes = 2000;
    EXPECT_EQ(transport.send(request, {}).body.size(), 2000u);
    request.maxBodyBytes = 1999;
    try {
        transport.send(request, {});
        FAIL() << "no error";
    } catch (const TransportError &error) {
        EXPECT_EQ(error.code(), TransportErrorCode::responseTooLarge);
        EXPECT_EQ(error.description(), "The response is larger than the limit of 1999 bytes.");
    }
}

TEST(URLSessionTransport, StreamedErrorBodiesAreCutAtTheirLimitAndSuccessfulOnesNever)
{
    struct Case
    {
        int status;
        std::vector<std::string> lines;
    };
    // A body of "line1\nline2\n...": 10 bytes cut it in the middle of its second line.
    const Case cases[] = {
        {404, {"line1", "line"}},
        {200, {"line1", "line2", "line3"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        LoopbackServer server;
        server.get("/answer", [&](const httplib::Request &, httplib::Response &response) {
            response.status = c.status;
            response.set_content("line1\nline2\nline3\n", "text/plain");
        });
        server.start();
        URLSessionTransport transport;
        HTTPRequest request = requestFor(server.baseURL() + "/answer");
        request.maxErrorBodyBytes = 10;
        HTTPLineStream stream = transport.streamLines(request, {});
        EXPECT_EQ(stream.statusCode, c.status);
        std::vector<std::string> lines;
        while (auto line = stream.lines.next()) // ends normally in both cases
            lines.push_back(*line);
        EXPECT_EQ(lines, c.lines);
    }
}

TEST(URLSessionTransport, ManyConcurrentSendsAllSucceed)
{
    LoopbackServer server;
    server.get("/echo", [](const httplib::Request &request, httplib::Response &response) {
        response.set_content(request.get_param_value("n"), "text/plain");
    });
    server.start();
    URLSessionTransport transport;
    constexpr int kCount = 24;
    std::vector<std::string> bodies(kCount);
    std::vector<std::string> failures(kCount);
    {
        std::vector<std::jthread> clients;
        for (int i = 0; i < kCount; ++i) {
            clients.emplace_back([&, i] {
                try {
                    URL url = URL::parse(server.baseURL() + "/echo")
                                  .value()
                                  .withQueryItems({{"n", std::to_string(i)}});
                    HTTPRequest request;
                    request.url = url;
                    bodies[i] = transport.send(request, {}).body;
                } catch (const std::exception &error) {
                    failures[i] = error.what();
                }
            });
        }
    }
    for (int i = 0; i < kCount; ++i) {
        EXPECT_EQ(failures[i], "") << i;
        EXPECT_EQ(bodies[i], std::to_string(i));
    }
    EXPECT_EQ(server.requests().size(), static_cast<size_t>(kCount));
}

TEST(URLSessionTransport, HeadersHelperLowerCasesNamesAndSkipsNonFields)
{
    auto map = URLSessionTransport::headers({"HTTP/1.1 200 OK\r\n", "Content-Type: a\r\n",
                                             "content-TYPE: b\r\n", "X-Folded: one\r\n",
                                             "\ttwo\r\n", "not a field\r\n", "\r\n"});
    EXPECT_EQ(map,
              (std::map<std::string, std::string>{{"content-type", "b"}, {"x-folded", "one two"}}));
    EXPECT_TRUE(URLSessionTransport::headers({}).empty());
}

namespace {

// "line 000000 xxx...": numbered lines of 1 KiB with their LF, so a reader can tell that none is
// lost, doubled or cut.
std::string numberedLines(size_t from, size_t count)
{
    std::string text;
    for (size_t i = from; i < from + count; ++i) {
        char number[32];
        std::snprintf(number, sizeof number, "line %06zu ", i);
        text += number;
        text.append(1024 - 1 - std::strlen(number), 'x');
        text += '\n';
    }
    return text;
}

// A streamed body far larger than the reader's buffer, written in 256 KiB chunks; the server
// side blocks while the client holds the read back.
constexpr size_t kLargeBodyLines = 16 * 1024; // 16 MiB
constexpr size_t kLinesPerChunk = 256;

void writeLargeBody(RawSocketServer::Connection &connection)
{
    for (size_t from = 0; from < kLargeBodyLines; from += kLinesPerChunk) {
        if (!connection.writeChunk(numberedLines(from, kLinesPerChunk)))
            return; // the client has gone
    }
    connection.finishChunks();
}

} // namespace

TEST(URLSessionTransport, AReaderThatFallsBehindHoldsTheReadBackAndGetsEveryLineAfter)
{
    RawSocketServer server;
    std::jthread serverSide([&] {
        if (auto connection = acceptStream(server))
            writeLargeBody(*connection);
    });
    URLSessionTransport transport;
    HTTPLineStream stream = transport.streamLines(requestFor(server.baseURL()), {});
    const std::string first = numberedLines(0, 1);
    EXPECT_EQ(stream.lines.next(), first.substr(0, first.size() - 1));

    // The reader stops reading: the network read is held back with little buffered, while the
    // server still has megabytes to send.
    ASSERT_TRUE(stream.lines.waitUntilHeld());
    EXPECT_LT(stream.lines.bufferedBytes(), 2 * LineChannel::kBufferedBytesLimit);

    // Reading on resumes the transfer; every line arrives once, whole and in order.
    size_t expected = 1;
    while (std::optional<std::string_view> line = stream.lines.nextLine()) {
        const std::string wanted = numberedLines(expected, 1);
        ASSERT_EQ(*line, std::string_view(wanted).substr(0, wanted.size() - 1));
        ++expected;
    }
    EXPECT_EQ(expected, kLargeBodyLines);
}

TEST(URLSessionTransport, StoppingAReadThatIsHeldBackClosesTheConnectionAtOnce)
{
    enum class Ending { stopToken, dropStream };
    for (const Ending ending : {Ending::stopToken, Ending::dropStream}) {
        SCOPED_TRACE(ending == Ending::stopToken ? "stop token" : "dropped stream");
        RawSocketServer server;
        std::promise<bool> clientClosed;
        std::jthread serverSide([&] {
            auto connection = acceptStream(server);
            if (!connection) {
                clientClosed.set_value(false);
                return;
            }
            writeLargeBody(*connection);
            clientClosed.set_value(connection->waitForClientClose());
        });
        URLSessionTransport transport;
        std::stop_source stop;
        std::optional<HTTPLineStream> stream =
            transport.streamLines(requestFor(server.baseURL()), stop.get_token());
        ASSERT_TRUE(stream->lines.waitUntilHeld());
        if (ending == Ending::stopToken) {
            stop.request_stop();
            EXPECT_TRUE(clientClosed.get_future().get());
            EXPECT_THROW(
                {
                    while (stream->lines.nextLine()) {
                    }
                },
                Cancelled);
        } else {
            stream.reset();
            EXPECT_TRUE(clientClosed.get_future().get());
        }
    }
}

TEST(URLSessionTransport, CallsAfterShutdownAreCancelledInsteadOfWaitingForever)
{
    LoopbackServer server;
    server.get("/", [](const httplib::Request &, httplib::Response &response) {
        response.set_content("never\n", "text/plain");
    });
    server.start();
    URLSessionTransport transport;
    transport.shutdown();
    transport.shutdown(); // a second call does nothing
    EXPECT_THROW(transport.send(requestFor(server.baseURL() + "/"), {}), Cancelled);
    EXPECT_THROW(transport.streamLines(requestFor(server.baseURL() + "/"), {}), Cancelled);
    EXPECT_TRUE(server.requests().empty());
}
