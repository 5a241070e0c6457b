// The chat model on the real road: a real engine and its companion session talking to a loopback
// model server, a fake read-only "open_url" tool, a fake screen capture, the real companion state
// and approvals centre, and virtual time for the companion's resets. Transcripts of the main
// turns are logged and written to the test output folder.

#include "OndrixApp/Models/Chat/ChatModel.h"
#include "OndrixApp/Models/Companion/CompanionState.h"
#include "OndrixApp/Services/ApprovalCenter.h"
#include "OndrixApp/Services/ScreenCaptureError.h"
#include "OndrixApp/Services/UIApprover.h"
#include "OndrixApp/Services/WorkerHop.h"
#include "OndrixCore/Foundation/Base64.h"
#include "OndrixCore/Foundation/Text.h"
#include "OndrixCore/Foundation/URLSessionTransport.h"
#include "OndrixCore/OndrixEngine.h"
#include "OndrixCore/Storage/InMemorySecretStore.h"
#include "tests/support/FakeModelServers.h"
#include "tests/support/FakeTools.h"
#include "tests/support/QtTestEnvironment.h"
#include "tests/support/ReplyStream.h"
#include "tests/support/TempDir.h"
#include "tests/support/VirtualGuiTime.h"

#include <QBuffer>
#include <QFile>
#include <atomic>
#include <gtest/gtest.h>
#include <iostream>
#include <latch>

namespace ondrix {

// Reaches the step that applies one event, for events no real session would send in that order.
class ChatModelTesting
{
public:
    static void handle(ChatModel &chat, const AgentEvent &event) { chat.handle(event); }
    // How many runs' streams are still being read; a run leaves once all its events are applied.
    static std::size_t readers(const ChatModel &chat) { return chat.m_turns.size(); }
};

} // namespace ondrix

using namespace ondrix;

namespace {

using test::FakeMessagesServer;
using test::ReplyStream;

std::string lineOf(const ChatItem &item)
{
    switch (item.kind) {
    case ChatItem::Kind::user:
        return "user: " + item.text + (item.screenshot ? " [screenshot]" : "");
    case ChatItem::Kind::tool:
        return "tool: " + item.name + " | " + item.detail + " | " + toString(item.state);
    default:
        return std::string(toString(item.kind)) + ": " + item.text;
    }
}

std::vector<std::string> linesOf(const std::vector<ChatItem> &items)
{
    std::vector<std::string> lines;
    for (const ChatItem &item : items)
        lines.push_back(lineOf(item));
    return lines;
}

// Prints the transcript and leaves it in the test output folder.
void logTranscript(const QString &name, const std::vector<ChatItem> &items)
{
    QFile file(qttest::outputPath(QStringLiteral("chat-transcript-%1.txt").arg(name)));
    const bool written = file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    std::cout << "Transcript " << name.toStdString() << ":\n";
    for (const std::string &line : linesOf(items)) {
        std::cout << "  " << line << "\n";
        if (written)
            file.write(QByteArray::fromStdString(line + "\n"));
    }
}

std::string modeText(const CompanionMode &mode)
{
    static const char *const kNames[] = {"working",  "idle", "thinking", "listening",
                                         "pointing", "done", "error"};
    std::string text = kNames[static_cast<int>(mode.kind)];
    if (mode.kind == CompanionMode::Kind::working)
        text += " " + mode.label.toStdString();
    return text;
}

QCoro::Task<ScreenSnapshot> fakeCapture(std::optional<ScreenSnapshot> snapshot)
{
    if (!snapshot)
        throw ScreenCaptureError::permissionDenied();
    co_return *snapshot;
}

// A screenshot of `size` pixels, one colour, as the capture gives it to the model.
ScreenSnapshot snapshotOf(QSize size, Size pixelSize)
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPG");
    ScreenSnapshot snapshot;
    snapshot.jpegBase64 = base64Encode(jpeg.toStdString());
    snapshot.mapping.pixelSize = pixelSize;
    return snapshot;
}

// Wakes the GUI thread's event loop from another thread, so a wait for a condition set there
// looks again.
void wakeGui()
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
}

// One waiting tool call in the approvals centre, as its caller sees it.
using Decision = std::shared_ptr<std::optional<bool>>;

Decision ask(ApprovalCenter &center, std::optional<UUID> taskID)
{
    auto decision = std::make_shared<std::optional<bool>>();
    [](QCoro::Task<bool> asked,
       Decision out) -> QCoro::Task<> {
        *out = co_await std::move(asked);
    }(center.request("bash", JSONValue::object({{"command", "ls"}}), ToolRisk::sideEffect,
                     ToolContext{.taskID = taskID, .isBackground = taskID.has_value(), .stop = {}}),
                     decision);
    return decision;
}

// Everything the chat model works with; the model server and data folder are its own.
class Harness
{
public:
    explicit Harness(std::unordered_map<SecretKey, std::string> keys = {{SecretKey::anthropicAPIKey,
                                                                         "sk-ant-test"}},
                     std::optional<AppSettings> settings = std::nullopt)
        : secrets(std::make_shared<InMemorySecretStore>(std::move(keys))),
          engine(std::make_shared<OndrixEngine>(AppPaths(), secrets, std::move(settings),
                                                std::make_shared<URLSessionTransport>(),
                                                std::make_shared<UIApprover>(&approvals)))
    {
        engine->registry()->registerTool(openURL);
        session = engine->makeCompanionSession();
        chat = std::make_unique<ChatModel>(engine, session, companion);
        chat->setApprovalCenter(&approvals);
        chat->setScreenCapture([this] { return fakeCapture(snapshot); });
        chat->setOnGuideProgress([this](const std::string &step) { guide.push_back(step); });
        chat->setOnRunFinished([this] { ++runsFinished; });
        QObject::connect(&companion, &CompanionState::modeChanged,
                         [this](const CompanionMode &mode) { modes.push_back(modeText(mode)); });
        QObject::connect(&companion, &CompanionState::bubbleChanged, [this](const QString &bubble) {
            bubbles.push_back(bubble.toStdString());
        });
        QObject::connect(chat.get(), &ChatModel::itemsChanged,
                         [this] { changes.push_back("items"); });
        QObject::connect(chat.get(), &ChatModel::itemChanged,
                         [this](int row) { changes.push_back("row " + std::to_string(row)); });
    }

    ~Harness()
    {
        chat.reset();
        session.reset();
        approvals.denyAll(std::nullopt);
    }

    bool waitUntilIdle() const
    {
        return qttest::processEventsUntil([this] { return !chat->isRunning(); });
    }

    bool waitFor(const std::function<bool()> &condition) const
    {
        return qttest::processEventsUntil(condition);
    }

    std::vector<std::string> lines() const { return linesOf(chat->items()); }

    // The message content blocks of the first request's user turn.
    JSONValue firstUserContent(std::size_t request = 0) const
    {
        const auto requests = model.requests();
        if (requests.size() <= request)
            return JSONValue();
        const JSONValue body = JSONValue::parse(requests[request].body);
        const JSONValue *messages = body.find("messages");
        const JSONValue *first = messages ? messages->at(0) : nullptr;
        const JSONValue *content = first ? first->find("content") : nullptr;
        return content ? *content : JSONValue();
    }

    test::TempDir dir;
    test::ScopedEnv dataDir{"ONDRIX_DATA_DIR", dir.path().c_str()};
    test::ScopedEnv noKeychain{"ONDRIX_NO_KEYCHAIN", "1"};
    FakeMessagesServer model;
    test::ScopedEnv messagesURL{"ONDRIX_ANTHROPIC_BASE_URL", model.baseURL().c_str()};
    ApprovalCenter approvals;
    std::shared_ptr<InMemorySecretStore> secrets;
    std::shared_ptr<OndrixEngine> engine;
    std::shared_ptr<test::FakeTool> openURL =
        std::make_shared<test::FakeTool>("open_url", ToolRisk::readOnly);
    std::shared_ptr<AgentSession> session;
    test::VirtualGuiTime time;
    CompanionState companion{time};
    std::optional<ScreenSnapshot> snapshot;
    std::vector<std::string> guide;
    int runsFinished = 0;
    std::vector<std::string> modes;
    std::vector<std::string> bubbles;
    std::vector<std::string> changes;
    std::unique_ptr<ChatModel> chat;
};

} // namespace

TEST(ChatModel, ATurnBecomesTranscriptCompanionStatesAndGuideSteps)
{
    Harness h;
    h.model.enqueueStream(ReplyStream()
                              .thinking("Plan")
                              .text(std::vector<std::string>{"Hel", "lo"})
                              .toolUse("t1", "open_url", R"({"url":"https://example.org"})")
                              .stop("tool_use")
                              .sse());
    h.model.enqueueStream(ReplyStream().text("Done.").sse());

    h.chat->setInput(QStringLiteral("  Open example.org \n"));
    EXPECT_TRUE(h.chat->canSend());
    h.chat->send();
    EXPECT_EQ(h.chat->input(), QString());
    EXPECT_TRUE(h.chat->isRunning());
    EXPECT_FALSE(h.chat->canSend());
    ASSERT_TRUE(h.waitUntilIdle());
    logTranscript(QStringLiteral("main-road"), h.chat->items());

    EXPECT_EQ(h.lines(), (std::vector<std::string>{
                             "user: Open example.org", "thinking: Plan", "assistant: Hello",
                             "tool: open_url | https://example.org | ok", "assistant: Done."}));
    EXPECT_EQ(h.chat->items()[3].id, "t1");
    // One published change per delta: "lo" and the tool's end change their rows in place.
    EXPECT_EQ(h.changes, (std::vector<std::string>{"items", "items", "items", "row 2", "items",
                                                   "row 3", "items"}));
    EXPECT_EQ(h.guide, (std::vector<std::string>{"ask", "act"}));
    EXPECT_EQ(h.runsFinished, 1);
    EXPECT_EQ(h.chat->lastAnswer(), "Done.");
    EXPECT_EQ(h.openURL->inputs().size(), 1u);
    EXPECT_EQ(h.modes, (std::vector<std::string>{"thinking", "working Writing\u2026",
                                                 "working Opening a link", "working Writing\u2026",
                                                 "done"}));
    EXPECT_EQ(h.companion.bubble(), QString());

    h.time.advance(1.49);
    EXPECT_EQ(h.companion.mode(), CompanionMode::done());
    h.time.advance(0.02);
    EXPECT_EQ(h.companion.mode(), CompanionMode::idle());
}

TEST(ChatModel, WithThePanelHiddenTheCompanionCarriesTheToolAndTheAnswer)
{
    Harness h;
    h.chat->setIsPanelVisible([] { return false; });
    std::string answer;
    for (int i = 0; answer.size() < 300; ++i)
        answer += std::to_string(i % 10);
    h.model.enqueueStream(ReplyStream()
                              .toolUse("t1", "open_url", R"({"url":"https://example.org"})")
                              .stop("tool_use")
                              .sse());
    h.model.enqueueStream(ReplyStream().text(answer).sse());

    // A text passed by a caller leaves the input box alone.
    h.chat->setInput(QStringLiteral("a draft"));
    h.chat->send(QStringLiteral("Open it"), false);
    EXPECT_EQ(h.chat->input(), QStringLiteral("a draft"));
    ASSERT_TRUE(h.waitUntilIdle());

    EXPECT_NE(std::find(h.bubbles.begin(), h.bubbles.end(), "Opening a link\u2026"),
              h.bubbles.end());
    EXPECT_EQ(h.companion.mode(), CompanionMode::done());
    EXPECT_EQ(h.companion.bubble().toStdString(), answer.substr(0, 160));
    h.time.advance(7.99);
    EXPECT_EQ(h.companion.bubble().toStdString(), answer.substr(0, 160));
    h.time.advance(0.02);
    EXPECT_EQ(h.companion.mode(), CompanionMode::idle());
    EXPECT_EQ(h.companion.bubble(), QString());
}

TEST(ChatModel, StoppingMidReplyEndsTheTurnOnceAndTheNextSendGetsTheNextAnswer)
{
    Harness h;
    auto rest = std::make_shared<test::Pause>();
    h.model.enqueue(ReplyStream().text(std::vector<std::string>{"Hel", "lo"}).heldAt(rest, 3));
    h.model.enqueueStream(ReplyStream().text("Second answer").sse());

    h.chat->send(QStringLiteral("Say hello"));
    ASSERT_TRUE(h.waitFor([&] { return h.lines().size() == 2; }));
    ASSERT_TRUE(rest->waitUntilReached());
    const UUID taskID = UUID::random();
    const Decision foreground = ask(h.approvals, std::nullopt);
    const Decision background = ask(h.approvals, taskID);

    h.chat->stop();
    EXPECT_EQ(*foreground, false);
    EXPECT_FALSE(background->has_value());
    ASSERT_TRUE(h.waitUntilIdle());
    EXPECT_EQ(h.runsFinished, 1);
    EXPECT_EQ(h.companion.mode(), CompanionMode::done());
    h.chat->setInput(QStringLiteral("x"));
    EXPECT_TRUE(h.chat->canSend());
    h.chat->setInput(QString());

    // The server goes on with the reply it paused; nothing of it reaches the transcript.
    rest->release();
    h.chat->send(QStringLiteral("Again"));
    ASSERT_TRUE(h.waitUntilIdle());
    logTranscript(QStringLiteral("stopped"), h.chat->items());
    EXPECT_EQ(h.lines(), (std::vector<std::string>{"user: Say hello", "assistant: Hel",
                                                   "user: Again", "assistant: Second answer"}));
    EXPECT_EQ(h.runsFinished, 2);
    EXPECT_EQ(h.approvals.background().size(), 1u);
    h.approvals.denyAll(taskID);
    EXPECT_EQ(*background, false);
}

TEST(ChatModel, ASendRightAfterStopWaitsUntilTheSessionHasLetGoOfTheStoppedRun)
{
    Harness h;
    // A tool that does not notice the stop: the stopped run holds the session until it returns.
    std::latch entered(1);
    std::latch release(1);
    h.engine->registry()->registerTool(std::make_shared<test::FakeTool>(
        "read_slowly", ToolRisk::readOnly, [&](const JSONValue &, const ToolContext &) {
            entered.count_down();
            wakeGui();
            release.wait();
            return ToolOutput::text("read");
        }));
    h.model.enqueueStream(ReplyStream().toolUse("t1", "read_slowly", "{}").stop("tool_use").sse());
    h.model.enqueueStream(ReplyStream().text("Fresh answer").sse());

    h.chat->send(QStringLiteral("Read slowly"));
    ASSERT_TRUE(h.waitFor([&] { return entered.try_wait() && h.lines().size() == 2; }));
    h.chat->stop();
    ASSERT_TRUE(h.waitUntilIdle());
    ASSERT_TRUE(h.session->isRunning());

    h.chat->send(QStringLiteral("Next"));
    // The new turn has checked the key and gone on before the old run lets go.
    hopThreads().waitForDone();
    QCoreApplication::processEvents();
    release.count_down();
    ASSERT_TRUE(h.waitUntilIdle());
    logTranscript(QStringLiteral("send-after-stop"), h.chat->items());
    EXPECT_EQ(h.lines(),
              (std::vector<std::string>{"user: Read slowly", "tool: read_slowly |  | running",
                                        "user: Next", "assistant: Fresh answer"}));
    EXPECT_EQ(h.companion.mode(), CompanionMode::done());
}

TEST(ChatModel, StopAndNewConversationEndATurnThatWaitsForAStoppedRunsDeafTool)
{
    struct Case
    {
        const char *name;
        std::function<void(ChatModel &)> command;
        // The session is free again at once (a reset lets go of the stopped run).
        bool freesSession;
        // Once the tool has returned and a fresh request was answered.
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"stop",
         [](ChatModel &chat) { chat.stop(); },
         false,
         {"user: Read slowly", "tool: read_slowly |  | running", "user: Next", "user: Fresh",
          "assistant: Fresh answer"}},
        {"new-conversation",
         [](ChatModel &chat) { chat.newConversation(); },
         true,
         {"user: Fresh", "assistant: Fresh answer"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        // A tool that ignores its stop until the test lets it go (at most the safety limit of
        // the pause): the stopped run goes on all that time.
        auto deaf = std::make_shared<test::Pause>();
        auto returned = std::make_shared<std::atomic<bool>>(false);
        h.engine->registry()->registerTool(std::make_shared<test::FakeTool>(
            "read_slowly", ToolRisk::readOnly,
            [deaf, returned](const JSONValue &, const ToolContext &) {
                deaf->reachAndWait();
                *returned = true;
                return ToolOutput::text("read");
            }));
        // Let go before the harness goes, also when a check fails on the way.
        struct LetGo
        {
            std::shared_ptr<test::Pause> pause;
            ~LetGo() { pause->release(); }
        } const letGo{deaf};
        h.model.enqueueStream(
            ReplyStream().toolUse("t1", "read_slowly", "{}").stop("tool_use").sse());
        h.model.enqueueStream(ReplyStream().text("Fresh answer").sse());

        h.chat->send(QStringLiteral("Read slowly"));
        ASSERT_TRUE(h.waitFor([&] { return h.lines().size() == 2; }));
        ASSERT_TRUE(deaf->waitUntilReached());
        h.chat->stop();
        ASSERT_TRUE(h.waitUntilIdle());

        // The next turn has checked the key and waits for the stopped run to let go.
        h.chat->send(QStringLiteral("Next"));
        hopThreads().waitForDone();
        QCoreApplication::processEvents();
        ASSERT_TRUE(h.chat->isRunning());
        c.command(*h.chat);
        ASSERT_TRUE(h.waitUntilIdle());
        EXPECT_FALSE(*returned) << "the turn waited for the tool";
        EXPECT_EQ(h.runsFinished, 2);
        h.chat->setInput(QStringLiteral("x"));
        EXPECT_TRUE(h.chat->canSend());
        h.chat->setInput(QString());
        EXPECT_EQ(h.model.requests().size(), 1u);

        if (c.freesSession) {
            h.chat->send(QStringLiteral("Fresh"));
            ASSERT_TRUE(h.waitUntilIdle());
            EXPECT_FALSE(*returned) << "the new conversation waited for the tool";
        }
        // The stopped run's late events (the tool's end, `finished`) change nothing.
        deaf->release();
        ASSERT_TRUE(h.waitFor([&] { return ChatModelTesting::readers(*h.chat) == 0; }));
        if (!c.freesSession) {
            h.chat->send(QStringLiteral("Fresh"));
            ASSERT_TRUE(h.waitUntilIdle());
        }
        logTranscript(QStringLiteral("deaf-tool-") + QString::fromLatin1(c.name), h.chat->items());
        EXPECT_EQ(h.lines(), c.lines);
        EXPECT_EQ(h.runsFinished, 3);
        EXPECT_EQ(h.companion.mode(), CompanionMode::done());
    }
}

TEST(ChatModel, ANewConversationMidTurnLeavesNoItemAndNoHistory)
{
    Harness h;
    auto rest = std::make_shared<test::Pause>();
    h.model.enqueue(ReplyStream().text(std::vector<std::string>{"Old ", "answer"}).heldAt(rest, 3));
    h.model.enqueueStream(ReplyStream().text("New answer").sse());
    int newConversations = 0;
    h.chat->setOnNewConversation([&] { ++newConversations; });

    h.chat->send(QStringLiteral("Old question"));
    ASSERT_TRUE(h.waitFor([&] { return h.lines().size() == 2; }));
    h.chat->newConversation();
    EXPECT_TRUE(h.chat->items().empty());
    EXPECT_EQ(newConversations, 1);
    EXPECT_TRUE(h.session->history().empty());
    rest->release();
    ASSERT_TRUE(h.waitUntilIdle());
    EXPECT_TRUE(h.chat->items().empty());

    h.chat->send(QStringLiteral("New question"));
    ASSERT_TRUE(h.waitUntilIdle());
    EXPECT_EQ(h.lines(), (std::vector<std::string>{"user: New question", "assistant: New answer"}));
    const std::vector<MessageParam> history = h.session->history();
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[0].content.back().textValue(), "New question");
}

TEST(ChatModel, AScreenshotGoesWithTheRequestAndShowsAsThumbnail)
{
    Harness h;
    const ScreenSnapshot snapshot = snapshotOf(QSize(2, 2), Size{1568.9, 882.2});
    h.snapshot = snapshot;
    h.model.enqueueStream(ReplyStream().text("A small picture.").sse());

    h.chat->setAttachScreen(true);
    h.chat->setInput(QStringLiteral("What is this?"));
    h.chat->send();
    ASSERT_TRUE(h.waitUntilIdle());

    EXPECT_EQ(h.lines(), (std::vector<std::string>{"user: What is this? [screenshot]",
                                                   "assistant: A small picture."}));
    EXPECT_TRUE(h.chat->attachScreen());
    EXPECT_EQ(h.guide, (std::vector<std::string>{"ask", "screen"}));
    EXPECT_EQ(h.chat->screenshotThumbnail().size(), QSize(2, 2));
    const JSONValue::Array content = h.firstUserContent().arrayValue().value_or(JSONValue::Array());
    const JSONValue *image = nullptr;
    const JSONValue *text = nullptr;
    for (const JSONValue &block : content) {
        if (block.string("type") == "image")
            image = &block;
        else if (block.string("type") == "text")
            text = &block; // the context comes first, the request last
    }
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->find("source")->string("media_type"), "image/jpeg");
    EXPECT_EQ(image->find("source")->string("data"), snapshot.jpegBase64);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->string("text"),
              "[Screenshot of my screen attached: 1568\u00D7882 px]\n\nWhat is this?");
}

TEST(ChatModel, AScreensThumbnailIsSmallAndANewConversationLetsGoOfIt)
{
    Harness h;
    h.snapshot = snapshotOf(QSize(1440, 900), Size{1440, 900});
    h.model.enqueueStream(ReplyStream().text("A whole screen.").sse());

    h.chat->send(QStringLiteral("What is this?"), true);
    ASSERT_TRUE(h.waitUntilIdle());
    EXPECT_EQ(h.chat->screenshotThumbnail().size(), QSize(480, 300));

    // A copy shares the picture's pixels with whoever else holds them.
    const QImage held = h.chat->screenshotThumbnail();
    EXPECT_FALSE(held.isDetached());
    h.chat->newConversation();
    EXPECT_TRUE(h.chat->screenshotThumbnail().isNull());
    EXPECT_TRUE(held.isDetached());
}

TEST(ChatModel, AFailedCaptureShowsItsErrorAndTheRequestGoesAsTextOnly)
{
    Harness h;
    h.model.enqueueStream(ReplyStream().text("Text only.").sse());

    h.chat->send(QStringLiteral("What is this?"), true);
    ASSERT_TRUE(h.waitUntilIdle());

    EXPECT_EQ(h.lines(), (std::vector<std::string>{
                             "user: What is this? [screenshot]",
                             "error: " + ScreenCaptureError::permissionDenied().description(),
                             "assistant: Text only."}));
    EXPECT_TRUE(h.chat->screenshotThumbnail().isNull());
    const JSONValue::Array content = h.firstUserContent().arrayValue().value_or(JSONValue::Array());
    ASSERT_FALSE(content.empty());
    for (const JSONValue &block : content)
        EXPECT_NE(block.string("type"), "image");
    EXPECT_EQ(content.back().string("text"), "What is this?");
    // The turn ended with an answer after the error: a success.
    EXPECT_EQ(h.companion.mode(), CompanionMode::done());
}

TEST(ChatModel, WithoutAUsableModelTheTurnEndsWithTheTextThatSaysWhatToDo)
{
    struct Case
    {
        std::string model;
        std::string message;
    };
    const Case cases[] = {
        {"gemini:gemini-2.5-flash",
         "Add your Google Gemini API key in Ondrix Settings \u2192 Account, or choose another "
         "model."},
        {"claude-opus-5", ChatModel::kNoModelMessage},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.model);
        AppSettings settings;
        settings.model = c.model;
        Harness h({}, settings);
        h.chat->send(QStringLiteral("Hi"));
        ASSERT_TRUE(h.waitUntilIdle());
        EXPECT_EQ(h.lines(), (std::vector<std::string>{"user: Hi", "error: " + c.message}));
        EXPECT_EQ(h.runsFinished, 1);
        EXPECT_EQ(h.companion.mode(), CompanionMode::error());
        EXPECT_EQ(h.companion.bubble(), QString());
        EXPECT_TRUE(h.model.requests().empty());
        h.time.advance(1.5);
        EXPECT_EQ(h.companion.mode(), CompanionMode::idle());
    }
}

TEST(ChatModel, SendingIgnoresBlankTextAndATurnInProgress)
{
    Harness h;
    h.chat->setInput(QStringLiteral("  \n\t "));
    h.chat->send();
    EXPECT_EQ(h.chat->input(), QStringLiteral("  \n\t "));
    EXPECT_TRUE(h.chat->items().empty());
    EXPECT_FALSE(h.chat->isRunning());

    auto rest = std::make_shared<test::Pause>();
    h.model.enqueue(ReplyStream().text(std::vector<std::string>{"Hel", "lo"}).heldAt(rest, 3));
    h.chat->send(QStringLiteral("First"));
    h.chat->setInput(QStringLiteral("Second"));
    h.chat->send();
    EXPECT_EQ(h.chat->input(), QStringLiteral("Second"));
    EXPECT_EQ(h.lines(), std::vector<std::string>{"user: First"});
    // The model goes away mid-reply: the reader stops and nothing is left waiting.
}

TEST(ChatModel, AHandOffMidTurnStartsABackgroundTaskTitledWithItsFirstFiftyCharacters)
{
    Harness h;
    auto rest = std::make_shared<test::Pause>();
    h.model.enqueue(ReplyStream().text(std::vector<std::string>{"Hel", "lo"}).heldAt(rest, 3));
    h.chat->send(QStringLiteral("Hi"));
    ASSERT_TRUE(h.waitFor([&] { return h.lines().size() == 2; }));

    // 120 characters, the 50th a person at a computer (one character of three code points).
    const std::string person = "\U0001F469\u200D\U0001F4BB";
    std::string text = std::string(49, 'a') + person;
    while (graphemeCount(text) < 120)
        text += 'b';
    h.chat->setInput(QString::fromStdString(text));
    h.chat->sendToBackground();

    const std::string title = std::string(49, 'a') + person;
    ASSERT_EQ(h.lines().size(), 3u);
    EXPECT_EQ(h.lines()[2], "notice: Started in the background: " + title +
                                ". You'll get a notification when it's done.");
    EXPECT_TRUE(h.chat->isRunning());
    EXPECT_EQ(h.chat->input(), QString());
    EXPECT_EQ(h.guide.back(), "background");
    const std::vector<TaskSnapshot> tasks = h.engine->tasks()->all();
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0]->title, title);
    EXPECT_EQ(tasks[0]->prompt, text);
    // The task runs with the background configuration.
    ASSERT_TRUE(h.model.server().waitForRequests(2));
    const JSONValue body = JSONValue::parse(h.model.requests()[1].body);
    EXPECT_EQ(body.integer("max_tokens"), 64000);
    rest->release();
}

TEST(ChatModel, EachEventChangesTheTranscriptAndTheCompanionAsItShould)
{
    using E = AgentEvent;
    const JSONValue ls = JSONValue::object({{"command", "ls"}});
    struct Case
    {
        const char *name;
        bool panelVisible;
        std::vector<AgentEvent> events;
        std::vector<std::string> lines;
        std::string mode;
        std::string bubble;
    };
    const std::vector<Case> cases = {
        {"a text delta after a tool start opens a new answer",
         true,
         {E::textDelta("a"), E::toolStarted("t1", "bash", ls), E::textDelta("b")},
         {"assistant: a", "tool: bash | ls | running", "assistant: b"},
         "working Writing\u2026",
         ""},
        {"thinking between text deltas splits the answer around it",
         true,
         {E::textDelta("a"), E::thinkingSummary("p"), E::thinkingSummary("q"), E::textDelta("b")},
         {"assistant: a", "thinking: pq", "assistant: b"},
         "working Writing\u2026",
         ""},
        {"a tool's end sets the state of the first item with its id",
         true,
         {E::toolStarted("t1", "bash", ls), E::toolStarted("t1", "bash", ls),
          E::toolFinished("t1", "bash", true, "boom"), E::toolFinished("t9", "bash", false, "")},
         {"tool: bash | ls | failed", "tool: bash | ls | running"},
         "working Running a command",
         ""},
        {"a server search with the panel hidden",
         false,
         {E::webSearch("weather in Oslo"), E::turnCompleted("end_turn", Usage{})},
         {"tool: web_search | weather in Oslo | ok"},
         "working Searching",
         "Searching: weather in Oslo"},
        {"a finished turn after an error fails",
         true,
         {E::textDelta("a"), E::error("Overloaded"), E::refusal("No."), E::finished("a")},
         {"assistant: a", "error: Overloaded", "error: No."},
         "error",
         ""},
        {"a finished turn with an empty transcript succeeds",
         true,
         {E::finished("")},
         {},
         "done",
         ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.chat->setIsPanelVisible([visible = c.panelVisible] { return visible; });
        for (const AgentEvent &event : c.events)
            ChatModelTesting::handle(*h.chat, event);
        EXPECT_EQ(h.lines(), c.lines);
        EXPECT_EQ(modeText(h.companion.mode()), c.mode);
        EXPECT_EQ(h.companion.bubble().toStdString(), c.bubble);
    }
}

TEST(ChatModel, AToolEndForAnItemThatIsNoToolChangesNothing)
{
    Harness h;
    ChatModelTesting::handle(*h.chat, AgentEvent::textDelta("answer"));
    const std::vector<ChatItem> before = h.chat->items();
    ChatModelTesting::handle(*h.chat, AgentEvent::toolFinished(before[0].id, "bash", true, "boom"));
    EXPECT_EQ(h.chat->items(), before);
}

TEST(ChatModel, AnEndingTurnLeavesAPointingCompanionAlone)
{
    Harness h;
    h.companion.show(CompanionMode::pointing(), QStringLiteral("Here"), 3);
    ChatModelTesting::handle(*h.chat, AgentEvent::finished("Done"));
    EXPECT_EQ(h.runsFinished, 1);
    EXPECT_FALSE(h.chat->isRunning());
    EXPECT_EQ(h.companion.mode(), CompanionMode::pointing());
    EXPECT_EQ(h.companion.bubble(), QStringLiteral("Here"));
}

TEST(ChatModel, ToolDetailsAreOneLineFromTheInput)
{
    struct Case
    {
        const char *name;
        JSONValue input;
        std::string detail;
    };
    const std::vector<Case> cases = {
        {"open_app", JSONValue::object({{"target", "~/notes.txt"}}), "~/notes.txt"},
        {"open_app", JSONValue::object({{"app", "TextEdit"}, {"target", "a.txt"}}),
         "TextEdit \u2192 a.txt"},
        {"open_app", JSONValue::object({{"app", 3}}), ""},
        {"run_shortcut", JSONValue::object({}), "list"},
        {"run_shortcut", JSONValue::object({{"name", "Focus"}}), "Focus"},
        {"bash", JSONValue::object({{"restart", true}}), "restart shell"},
        {"bash", JSONValue::object({{"restart", "true"}}), ""},
        {"bash", JSONValue::object({{"command", "ls"}, {"restart", true}}), "ls"},
        {"run_applescript", JSONValue::object({{"script", "tell app\nactivate\nend tell"}}),
         "tell app"},
        {"str_replace_based_edit_tool", JSONValue::object({{"command", "view"}}), "view "},
        {"str_replace_based_edit_tool", JSONValue::object({{"path", "/a"}}), " /a"},
        {"apps_execute_tool", JSONValue::object({{"tool_slug", "GMAIL_SEND"}}), "GMAIL_SEND"},
        {"apps_search_tools", JSONValue::object({{"query", "mail"}}), "mail"},
        {"apps_connect", JSONValue::object({{"toolkit", "gmail"}}), "gmail"},
        {"open_url", JSONValue::object({{"url", "https://example.org"}}), "https://example.org"},
        {"point_at", JSONValue::object({{"label", "Save"}}), "Save"},
        {"highlight_area", JSONValue::object({{"label", "Menu"}}), "Menu"},
        {"remember", JSONValue::object({{"fact", "Likes tea"}}), "Likes tea"},
        {"create_background_task", JSONValue::object({{"title", "Report"}}), "Report"},
        {"run_automation", JSONValue::object({{"name", "Brief"}}), "Brief"},
        {"type", JSONValue::object({{"text", "hello"}}), "hello"},
        {"key", JSONValue::object({{"text", "cmd+c"}}), "cmd+c"},
        {"open_url", JSONValue("https://not-an-object"), ""},
        {"something_else", JSONValue::object({{"url", "x"}}), ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ChatModel::detail(c.name, c.input), c.detail) << c.name;
}

TEST(ChatModel, SettingsGiveTheSessionItsConfigurationAndAutoApprovedTools)
{
    Harness h;
    AppSettings settings;
    settings.model = "gpt-5";
    settings.companionEffort = Effort::high;
    settings.enableWebSearch = false;
    settings.autoApproveTools = {"bash"};
    h.chat->applySettings(settings);
    EXPECT_EQ(h.session->configuration(),
              (AgentConfiguration{"gpt-5", Effort::high, 16000, false, 25}));
    EXPECT_EQ(h.session->autoApprove(), std::set<std::string>{"bash"});
}
