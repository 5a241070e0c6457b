// The dictation controller with engines the test drives, a real engine (its settings, key status
// and model client talking to a loopback messages server), the real companion state on virtual
// time, and fakes for the microphone answer, the paste and the desktop-wide key monitor.

#include "OndrixApp/Models/Chat/ChatModel.h"
#include "OndrixApp/Models/Companion/CompanionState.h"
#include "OndrixApp/Models/Dictation/AnalyzerDictationEngine.h"
#include "OndrixApp/Models/Dictation/DictationController.h"
#include "OndrixApp/Models/Dictation/DictationError.h"
#include "OndrixApp/Services/WorkerHop.h"
#include "OndrixCore/Foundation/Text.h"
#include "OndrixCore/Foundation/URLSessionTransport.h"
#include "OndrixCore/OndrixEngine.h"
#include "OndrixCore/Storage/InMemorySecretStore.h"
#include "tests/support/FakeModelServers.h"
#include "tests/support/FakeSpeech.h"
#include "tests/support/FakeTools.h"
#include "tests/support/QtTestEnvironment.h"
#include "tests/support/ReplyStream.h"
#include "tests/support/TempDir.h"
#include "tests/support/VirtualGuiTime.h"

#include <QClipboard>
#include <QCoroFuture>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPromise>
#include <QShortcut>
#include <QTest>
#include <QWidget>
#include <atomic>
#include <gtest/gtest.h>
#include <latch>
#include <mutex>

using namespace ondrix;

namespace {

using Target = DictationController::Target;

// An engine whose start and stop the test can hold, whose microphone is a flag, and whose
// updates and levels the test sends through the handlers it was given.
class FakeEngine final : public DictationEngine
{
public:
    FakeEngine()
    {
        startGate.start();
        stopGate.start();
    }

    QCoro::Task<> start(QString locale, UpdateHandler onUpdate, LevelHandler onLevel) override
    {
        this->locale = locale;
        update = std::move(onUpdate);
        level = std::move(onLevel);
        ++starts;
        if (holdStart) {
            QFuture<void> released = startGate.future();
            co_await released;
        }
        if (startFailure)
            throw Error(*startFailure);
        // Like the real engines, the microphone opens at the end of start.
        microphoneOpen = true;
    }

    QCoro::Task<QString> stop() override
    {
        ++stops;
        microphoneOpen = false;
        if (holdStop) {
            QFuture<void> released = stopGate.future();
            co_await released;
        }
        // What awaits this task resumes right after, before the event loop goes on.
        stopReturned = true;
        co_return heard;
    }

    void cancel() override
    {
        ++cancels;
        microphoneOpen = false;
    }

    // Set before start.
    bool holdStart = false;
    bool holdStop = false;
    std::optional<std::string> startFailure;
    QString heard;

    QPromise<void> startGate;
    QPromise<void> stopGate;

    QString locale;
    UpdateHandler update;
    LevelHandler level;
    int starts = 0;
    int stops = 0;
    int cancels = 0;
    bool microphoneOpen = false;
    bool stopReturned = false;
};

// A desktop-wide key monitor that the test presses keys on, from a thread of its own like the
// real one.
class FakeKeyMonitor final : public KeyPressMonitor
{
public:
    bool start(Handler handler) override
    {
        std::lock_guard lock(m_mutex);
        m_handler = handler;
        m_started.push_back(std::move(handler));
        return true;
    }
    void stop() override
    {
        std::lock_guard lock(m_mutex);
        m_handler = nullptr;
    }

    bool running() const
    {
        std::lock_guard lock(m_mutex);
        return m_handler != nullptr;
    }
    // The handler of every start, also of stopped ones.
    std::vector<Handler> started() const
    {
        std::lock_guard lock(m_mutex);
        return m_started;
    }

    // Reports a key pressed in another application, from another thread.
    void press(uint16_t keyCode)
    {
        Handler handler;
        {
            std::lock_guard lock(m_mutex);
            handler = m_handler;
        }
        if (handler)
            std::jthread([&] { handler(keyCode); }).join();
    }

private:
    mutable std::mutex m_mutex;
    Handler m_handler;              // Guarded by m_mutex.
    std::vector<Handler> m_started; // Guarded by m_mutex.
};

std::string modeName(const CompanionMode &mode)
{
    static const char *const kNames[] = {"working",  "idle", "thinking", "listening",
                                         "pointing", "done", "error"};
    return kNames[static_cast<int>(mode.kind)];
}

QCoro::Task<bool> answer(bool granted)
{
    co_return granted;
}

QCoro::Task<bool> answerLater(QFuture<bool> answer)
{
    const bool granted = co_await answer;
    co_return granted;
}

// Everything the controller works with. The engines it makes are FakeEngines unless
// `makeEngine` is replaced.
class Harness
{
public:
    explicit Harness(std::unordered_map<SecretKey, std::string> keys = {})
        : secrets(std::make_shared<InMemorySecretStore>(std::move(keys))),
          engine(std::make_shared<OndrixEngine>(AppPaths(), secrets, std::nullopt,
                                                std::make_shared<URLSessionTransport>(),
                                                std::make_shared<test::RecordingApprover>(false)))
    {
        engine->settings()->update([](AppSettings &settings) {
            settings.dictationLocale = "en_US";
            settings.model = "claude-sonnet-5";
        });
        DictationController::Dependencies dependencies;
        dependencies.requestMicrophone = [this]() -> QCoro::Task<bool> {
            ++microphoneQuestions;
            if (microphoneAnswer)
                return answerLater(microphoneAnswer->future());
            return answer(microphoneGranted);
        };
        dependencies.makeEngine = [this]() -> std::shared_ptr<DictationEngine> {
            if (makeEngine)
                return makeEngine();
            engines.push_back(std::make_shared<FakeEngine>());
            if (prepareEngine)
                prepareEngine(*engines.back());
            return engines.back();
        };
        dependencies.insertText = [this](const QString &text, bool restoreClipboard) {
            inserted.push_back(text);
            EXPECT_TRUE(restoreClipboard);
            return pasteWorks;
        };
        dependencies.isTrustedForAccessibility = [this] { return trusted; };
        dependencies.makeKeyMonitor = [this] {
            auto made = std::make_unique<FakeKeyMonitor>();
            monitor = made.get();
            return made;
        };
        controller = std::make_unique<DictationController>(companion, engine, dependencies);
        controller->setOnError([this](const QString &message) { errors.push_back(message); });
        QObject::connect(&companion, &CompanionState::bubbleChanged,
                         [this](const QString &bubble) { bubbles.push_back(bubble); });
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    }

    ~Harness()
    {
        controller.reset();
        chat.reset();
        session.reset();
    }

    // A chat model for the `chat` target, given to the controller.
    ChatModel &makeChat()
    {
        session = engine->makeCompanionSession();
        chat = std::make_unique<ChatModel>(engine, session, companion);
        controller->setChat(chat.get());
        return *chat;
    }

    void settings(const std::function<void(AppSettings &)> &change)
    {
        engine->settings()->update(change);
    }

    FakeEngine &lastEngine() { return *engines.back(); }

    // Toggles and runs the event loop until `done` holds.
    bool toggleUntil(Target target, const std::function<bool()> &done)
    {
        controller->toggle(target);
        return qttest::processEventsUntil(done);
    }

    // Starts a dictation into `target` and waits until its engine listens.
    void listen(Target target = Target::frontmostApp)
    {
        const std::size_t before = engines.size();
        ASSERT_TRUE(toggleUntil(
            target, [&] { return engines.size() > before && lastEngine().microphoneOpen; }));
        ASSERT_TRUE(controller->isActive());
    }

    // Stops the listening dictation after it heard `heard` and waits until it has delivered.
    void finish(const QString &heard, Target target = Target::frontmostApp)
    {
        lastEngine().heard = heard;
        ASSERT_TRUE(toggleUntil(target, [&] { return !companion.canCancelDictation(); }));
    }

    std::string mode() const { return modeName(companion.mode()); }
    QString clipboard() const { return QGuiApplication::clipboard()->text(); }

    test::TempDir dir;
    test::ScopedEnv dataDir{"ONDRIX_DATA_DIR", dir.path().c_str()};
    test::ScopedEnv noKeychain{"ONDRIX_NO_KEYCHAIN", "1"};
    test::FakeMessagesServer model;
    test::ScopedEnv messagesURL{"ONDRIX_ANTHROPIC_BASE_URL", model.baseURL().c_str()};
    std::shared_ptr<InMemorySecretStore> secrets;
    std::shared_ptr<OndrixEngine> engine;
    test::VirtualGuiTime time;
    CompanionState companion{time};

    bool microphoneGranted = true;
    std::optional<QPromise<bool>> microphoneAnswer;
    int microphoneQuestions = 0;
    std::function<std::shared_ptr<DictationEngine>()> makeEngine;
    std::function<void(FakeEngine &)> prepareEngine;
    std::vector<std::shared_ptr<FakeEngine>> engines;
    bool pasteWorks = true;
    bool trusted = true;
    std::vector<QString> inserted;
    FakeKeyMonitor *monitor = nullptr; // owned by the controller
    std::vector<QString> errors;
    std::vector<QString> bubbles;
    std::shared_ptr<AgentSession> session;
    std::unique_ptr<ChatModel> chat;
    std::unique_ptr<DictationController> controller;
};

} // namespace

TEST(DictationController, ListensShowsTheWordsAndPastesThemIntoTheFrontApp)
{
    Harness h;
    h.controller->toggle(Target::frontmostApp);
    // Opening: parked with the Cancel button, the microphone asked for.
    EXPECT_TRUE(h.controller->isActive());
    EXPECT_TRUE(h.companion.canCancelDictation());
    ASSERT_TRUE(qttest::processEventsUntil([&] { return !h.engines.empty(); }));
    ASSERT_TRUE(qttest::processEventsUntil([&] { return h.lastEngine().microphoneOpen; }));
    EXPECT_EQ(h.lastEngine().locale, QStringLiteral("en_US"));
    EXPECT_EQ(h.mode(), "listening");
    EXPECT_EQ(h.companion.bubble(),
              QString::fromUtf8("Listening… press the dictation shortcut again to finish"));
    EXPECT_TRUE(h.monitor && h.monitor->running());

    h.lastEngine().level(0.5f);
    EXPECT_EQ(h.companion.level(), 0.5f);
    h.lastEngine().update(QString(), QStringLiteral("hello"));
    EXPECT_EQ(h.controller->liveText(), QStringLiteral("hello"));
    h.lastEngine().update(QStringLiteral("hello world"), QString());
    EXPECT_EQ(h.companion.bubble(), QStringLiteral("hello world"));

    h.finish(QStringLiteral("  hello   world \n"));
    EXPECT_EQ(h.inserted, std::vector<QString>{QStringLiteral("hello   world")});
    EXPECT_EQ(h.mode(), "done");
    EXPECT_EQ(h.companion.bubble(), QStringLiteral("Inserted 2 words"));
    EXPECT_EQ(h.companion.level(), 0.0f);
    EXPECT_FALSE(h.controller->isActive());
    EXPECT_FALSE(h.monitor->running());
    EXPECT_EQ(h.lastEngine().stops, 1);
    EXPECT_EQ(h.lastEngine().cancels, 0);
    EXPECT_EQ(std::vector<QString>(h.bubbles.begin(), h.bubbles.begin() + 2),
              (std::vector<QString>{QString::fromUtf8("Starting microphone…"),
                                    QString::fromUtf8("Listening… press the dictation "
                                                      "shortcut again to finish")}));
    EXPECT_NE(std::find(h.bubbles.begin(), h.bubbles.end(), QString::fromUtf8("Finishing…")),
              h.bubbles.end());

    // The next press starts a new dictation.
    h.listen();
    EXPECT_EQ(h.engines.size(), 2u);
}

TEST(DictationController, AStartThatEndsAfterAStopClosesItsMicrophone)
{
    // The second press falls while the model still loads: stop() finds an engine that does
    // not listen yet, and the start then opens the microphone for nobody.
    Harness h;
    auto models = std::make_shared<test::FakeSpeechModels>(std::vector<std::string>{"en-US"});
    auto microphone = std::make_shared<test::FakeMicrophone>(48000);
    test::FakeConverters converters;
    std::latch loading(1);
    std::latch release(1);
    models->whileLoading = [&] {
        loading.count_down();
        release.wait();
    };
    h.makeEngine = [&]() -> std::shared_ptr<DictationEngine> {
        DictationServices services;
        services.models = models;
        services.microphone = microphone;
        services.makeConverter = converters.factory();
        return AnalyzerDictationEngine::create(std::move(services));
    };

    h.controller->toggle(Target::frontmostApp);
    loading.wait();
    ASSERT_TRUE(h.controller->isActive());
    h.controller->toggle(Target::frontmostApp); // stop()
    ASSERT_TRUE(qttest::processEventsUntil([&] { return !h.companion.canCancelDictation(); }));
    EXPECT_EQ(h.companion.bubble(), QStringLiteral("Didn't catch anything"));

    release.count_down();
    // The start opens the microphone; the controller then closes it again.
    EXPECT_TRUE(qttest::processEventsUntil(
        [&] { return microphone->starts() > 0 && !microphone->isRunning(); }));
    EXPECT_FALSE(h.controller->isActive());
    EXPECT_TRUE(h.errors.empty());
    EXPECT_EQ(h.companion.bubble(), QStringLiteral("Didn't catch anything"));
}

TEST(DictationController, DeliversTheTextAndShowsHowForAsLongAsItShould)
{
    const QString copiedUntrusted =
        QString::fromUtf8("Copied — auto-insert needs the X server's XTEST extension");
    const struct
    {
        const char *name;
        DictationInsertMode insertMode;
        bool pasteWorks;
        bool trusted;
        QString heard;
        std::vector<QString> inserted;
        QString clipboard;
        std::string mode;
        QString bubble;
        double seconds;
    } cases[] = {
        {"pasted, words counted between spaces",
         DictationInsertMode::paste,
         true,
         true,
         QStringLiteral("a   b"),
         {QStringLiteral("a   b")},
         QStringLiteral("before"),
         "done",
         QStringLiteral("Inserted 2 words"),
         2},
        {"one word",
         DictationInsertMode::paste,
         true,
         true,
         QStringLiteral("hello\n"),
         {QStringLiteral("hello")},
         QStringLiteral("before"),
         "done",
         QStringLiteral("Inserted 1 words"),
         2},
        {"clipboard only",
         DictationInsertMode::clipboardOnly,
         true,
         true,
         QStringLiteral("hello world"),
         {},
         QStringLiteral("hello world"),
         "done",
         QStringLiteral("Copied to clipboard"),
         4},
        {"no paste without accessibility",
         DictationInsertMode::paste,
         false,
         false,
         QStringLiteral("hello world"),
         {QStringLiteral("hello world")},
         QStringLiteral("hello world"),
         "done",
         copiedUntrusted,
         4},
        {"clipboard only without accessibility",
         DictationInsertMode::clipboardOnly,
         true,
         false,
         QStringLiteral("hello world"),
         {},
         QStringLiteral("hello world"),
         "done",
         copiedUntrusted,
         4},
        {"nothing heard",
         DictationInsertMode::paste,
         true,
         true,
         QStringLiteral(" \n\t "),
         {},
         QStringLiteral("before"),
         "idle",
         QStringLiteral("Didn't catch anything"),
         2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.settings([&](AppSettings &settings) { settings.dictationInsertMode = c.insertMode; });
        h.pasteWorks = c.pasteWorks;
        h.trusted = c.trusted;
        h.listen();
        h.finish(c.heard);
        EXPECT_EQ(h.inserted, c.inserted);
        EXPECT_EQ(h.clipboard(), c.clipboard);
        EXPECT_EQ(h.mode(), c.mode);
        EXPECT_EQ(h.companion.bubble(), c.bubble);
        EXPECT_FALSE(h.controller->isActive());

        h.time.advance(c.seconds - 0.01);
        EXPECT_EQ(h.companion.bubble(), c.bubble);
        h.time.advance(0.02);
        EXPECT_EQ(h.mode(), "idle");
        EXPECT_EQ(h.companion.bubble(), QString());
    }
}

TEST(DictationController, AFailedStartShowsWhyForSixSecondsAndLeavesItReady)
{
    const struct
    {
        const char *name;
        bool microphoneGranted;
        std::optional<std::string> engineFailure;
        QString message;
        std::size_t enginesMade;
    } cases[] = {
        {"microphone refused",
         false,
         {},
         QString::fromStdString(DictationError::microphoneDenied().description()),
         0},
        {"the engine cannot start", true, "Dictation isn't available: no microphone input",
         QStringLiteral("Dictation isn't available: no microphone input"), 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.microphoneGranted = c.microphoneGranted;
        h.prepareEngine = [&](FakeEngine &engine) { engine.startFailure = c.engineFailure; };
        ASSERT_TRUE(
            h.toggleUntil(Target::frontmostApp, [&] { return !h.companion.canCancelDictation(); }));
        EXPECT_EQ(h.engines.size(), c.enginesMade);
        for (const auto &engine : h.engines) {
            EXPECT_GE(engine->cancels, 1);
            EXPECT_FALSE(engine->microphoneOpen);
        }
        EXPECT_EQ(h.errors, std::vector<QString>{c.message});
        EXPECT_EQ(h.mode(), "error");
        EXPECT_EQ(h.companion.bubble(), c.message);
        EXPECT_FALSE(h.controller->isActive());
        EXPECT_FALSE(h.monitor->running());
        h.time.advance(5.99);
        EXPECT_EQ(h.companion.bubble(), c.message);
        h.time.advance(0.02);
        EXPECT_EQ(h.mode(), "idle");
        EXPECT_EQ(h.companion.bubble(), QString());

        h.microphoneGranted = true;
        h.prepareEngine = nullptr;
        h.listen();
    }
}

TEST(DictationController, APressBeforeTheMicrophoneAnswersDoesNothing)
{
    Harness h;
    h.microphoneAnswer.emplace();
    h.microphoneAnswer->start();
    h.controller->toggle(Target::frontmostApp);
    h.controller->toggle(Target::frontmostApp);
    EXPECT_TRUE(h.controller->isActive());
    EXPECT_EQ(h.microphoneQuestions, 1);
    EXPECT_TRUE(h.engines.empty());
    EXPECT_EQ(h.companion.bubble(), QString::fromUtf8("Starting microphone…"));

    h.microphoneAnswer->addResult(true);
    h.microphoneAnswer->finish();
    ASSERT_TRUE(qttest::processEventsUntil(
        [&] { return !h.engines.empty() && h.lastEngine().microphoneOpen; }));
    EXPECT_TRUE(h.controller->isActive());
    EXPECT_EQ(h.microphoneQuestions, 1);
}

TEST(DictationController, AStartWhileThePreviousOneFinishesIsRefused)
{
    Harness h;
    h.prepareEngine = [](FakeEngine &engine) { engine.holdStop = true; };
    h.listen();
    h.lastEngine().heard = QStringLiteral("hello");
    h.controller->toggle(Target::frontmostApp);
    EXPECT_FALSE(h.controller->isActive());
    EXPECT_TRUE(h.companion.canCancelDictation());
    EXPECT_EQ(h.mode(), "thinking");
    EXPECT_EQ(h.companion.bubble(), QString::fromUtf8("Finishing…"));

    h.controller->toggle(Target::frontmostApp);
    EXPECT_EQ(h.engines.size(), 1u);
    EXPECT_EQ(h.microphoneQuestions, 1);
    EXPECT_FALSE(h.controller->isActive());

    h.lastEngine().stopGate.finish();
    ASSERT_TRUE(qttest::processEventsUntil([&] { return !h.companion.canCancelDictation(); }));
    EXPECT_EQ(h.inserted, std::vector<QString>{QStringLiteral("hello")});
}

TEST(DictationController, TheBubbleShowsTheLastCharactersOfALongText)
{
    const QString e = QString::fromUtf8("e\u0301"); // one character, two code units
    const struct
    {
        const char *name;
        QString text;
        QString bubble;
    } cases[] = {
        {"180 characters show whole", e + QString(179, u'b'), e + QString(179, u'b')},
        {"181 characters show their last 180", e + QString(180, u'b'),
         QString::fromUtf8("…") + QString(180, u'b')},
        {"181 ending in a wide character", QString(180, u'b') + e,
         QString::fromUtf8("…") + QString(179, u'b') + e},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        ChatModel &chat = h.makeChat();
        h.listen(Target::chat);
        h.lastEngine().update(QString(), c.text);
        EXPECT_EQ(h.companion.bubble(), c.bubble);
        EXPECT_EQ(h.controller->liveText(), c.text);
        EXPECT_EQ(chat.input(), c.text);
    }
}

TEST(DictationController, IntoTheChatTheWordsArriveInTheInputAndTheCleanedTextReplacesThem)
{
    Harness h({{SecretKey::anthropicAPIKey, "sk-ant-test"}});
    h.settings([](AppSettings &settings) { settings.dictationCleanup = true; });
    h.model.enqueueStream(test::ReplyStream().text("Hello, world.").sse());
    ChatModel &chat = h.makeChat();
    chat.setInput(QStringLiteral("draft"));
    h.listen(Target::chat);
    EXPECT_TRUE(chat.isDictating());
    h.lastEngine().update(QStringLiteral("hello"), QStringLiteral("wor"));
    EXPECT_EQ(chat.input(), QStringLiteral("hello wor"));

    h.finish(QStringLiteral("hello world"), Target::chat);
    EXPECT_EQ(chat.input(), QStringLiteral("Hello, world."));
    EXPECT_FALSE(chat.isDictating());
    EXPECT_TRUE(h.inserted.empty());
    EXPECT_EQ(h.clipboard(), QStringLiteral("before"));
    EXPECT_EQ(h.mode(), "done");
    EXPECT_EQ(h.companion.bubble(), QString());
    h.time.advance(0.99);
    EXPECT_EQ(h.mode(), "done");
    h.time.advance(0.02);
    EXPECT_EQ(h.mode(), "idle");
}

TEST(DictationController, TheModelCleansTheTextUpOrTheRawTextIsInserted)
{
    const std::string prompt =
        "You clean up dictated text. Fix punctuation, capitalisation and obvious transcription "
        "errors, remove filler words (um, uh, like) and apply spoken self-corrections. Keep the "
        "speaker's wording and language. Output only the cleaned text, nothing else.";
    ASSERT_EQ(graphemeCount(prompt), 248u);
    const struct
    {
        const char *name;
        bool key;
        bool cleanup;
        std::function<void(test::FakeMessagesServer &)> reply;
        QString inserted;
        std::size_t requests;
    } cases[] = {
        {"cleaned", true, true,
         [](test::FakeMessagesServer &model) {
             model.enqueueStream(
                 test::ReplyStream().text(std::vector<std::string>{"Hello, ", "world. \n"}).sse());
         },
         QStringLiteral("Hello, world."), 1},
        {"no key, no request", false, true, {}, QStringLiteral("hello world"), 0},
        {"clean-up off", true, false, {}, QStringLiteral("hello world"), 0},
        {"a reply of white space", true, true,
         [](test::FakeMessagesServer &model) {
             model.enqueueStream(test::ReplyStream().text(" \n ").sse());
         },
         QStringLiteral("hello world"), 1},
        {"a refusal", true, true,
         [](test::FakeMessagesServer &model) {
             model.enqueueStream(test::ReplyStream().text("No.").refusal(std::nullopt).sse());
         },
         QStringLiteral("hello world"), 1},
        {"an error answer", true, true,
         [](test::FakeMessagesServer &model) {
             model.enqueueError(400, "invalid_request_error", "bad request");
         },
         QStringLiteral("hello world"), 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::unordered_map<SecretKey, std::string> keys;
        if (c.key)
            keys[SecretKey::anthropicAPIKey] = "sk-ant-test";
        Harness h(keys);
        h.settings([&](AppSettings &settings) { settings.dictationCleanup = c.cleanup; });
        if (c.reply)
            c.reply(h.model);
        h.listen();
        h.finish(QStringLiteral(" hello world\n"));
        EXPECT_EQ(h.inserted, std::vector<QString>{c.inserted});
        EXPECT_EQ(h.companion.bubble(), QStringLiteral("Inserted 2 words"));
        const auto requests = h.model.requests();
        ASSERT_EQ(requests.size(), c.requests);
        if (requests.empty())
            continue;
        const JSONValue body = JSONValue::parse(requests[0].body);
        EXPECT_EQ(body.string("model"), "claude-sonnet-5");
        EXPECT_EQ(body.integer("max_tokens"), 4000);
        EXPECT_EQ(body.boolean("stream"), true);
        const JSONValue *system = body.find("system");
        ASSERT_TRUE(system && system->at(0));
        EXPECT_EQ(system->at(0)->string("text"), prompt);
        ASSERT_TRUE(body.find("messages"));
        EXPECT_EQ(body.find("messages")->jsonString(),
                  R"([{"content":[{"text":"hello world","type":"text"}],"role":"user"}])");
        EXPECT_EQ(body.find("tools"), nullptr);
    }
}

TEST(DictationController, EscapeOrCancelDiscardsTheDictationInAnyAppAtAnyStage)
{
    enum class Way { ownWindow, otherApp, cancelButton };
    enum class Stage { listening, finishing, cleaningUp };
    const std::pair<Way, const char *> ways[] = {{Way::ownWindow, "Escape in our own window"},
                                                 {Way::otherApp, "Escape in another app"},
                                                 {Way::cancelButton, "the Cancel button"}};
    const std::pair<Stage, const char *> stages[] = {{Stage::listening, "while listening"},
                                                     {Stage::finishing, "while finishing"},
                                                     {Stage::cleaningUp, "while cleaning up"}};
    for (const auto &[way, wayName] : ways) {
        for (const auto &[stage, stageName] : stages) {
            SCOPED_TRACE(std::string(wayName) + " " + stageName);
            Harness h({{SecretKey::anthropicAPIKey, "sk-ant-test"}});
            auto pause = std::make_shared<test::Pause>();
            if (stage == Stage::cleaningUp) {
                h.settings([](AppSettings &settings) { settings.dictationCleanup = true; });
                const std::vector<std::string> events =
                    test::ReplyStream().text("Hello, world.").events();
                test::ScriptedReply reply =
                    test::ScriptedReply::streamed().header("content-type", "text/event-stream");
                reply.pause(pause);
                for (const std::string &event : events)
                    reply.write(event);
                h.model.enqueue(reply);
            }
            if (stage == Stage::finishing)
                h.prepareEngine = [](FakeEngine &engine) { engine.holdStop = true; };

            // Our own window, with an Escape shortcut of its own (as the panel has).
            QWidget window;
            int shortcutFired = 0;
            QShortcut shortcut(QKeySequence(Qt::Key_Escape), &window);
            QObject::connect(&shortcut, &QShortcut::activated, [&] { ++shortcutFired; });
            window.show();
            window.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

            h.listen();
            const std::shared_ptr<FakeEngine> engine = h.engines.back();
            engine->update(QString(), QStringLiteral("hello"));
            engine->heard = QStringLiteral("hello world");
            if (stage != Stage::listening)
                h.controller->toggle(Target::frontmostApp);
            if (stage == Stage::cleaningUp) {
                // The request goes out once the GUI thread has gone on: wait with its loop going.
                std::atomic<bool> reached = false;
                std::jthread waiter([&] {
                    reached = pause->waitUntilReached();
                    QMetaObject::invokeMethod(
                        QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
                });
                ASSERT_TRUE(qttest::processEventsUntil([&] { return reached.load(); }));
            }
            ASSERT_TRUE(h.companion.canCancelDictation());

            switch (way) {
            case Way::ownWindow:
                QTest::keyClick(&window, Qt::Key_Escape);
                EXPECT_EQ(shortcutFired, 0);
                break;
            case Way::otherApp:
                h.monitor->press(36); // Return changes nothing
                ASSERT_TRUE(h.companion.canCancelDictation());
                h.monitor->press(DictationController::kEscapeKeyCode);
                break;
            case Way::cancelButton:
                h.companion.cancelDictation()();
                break;
            }
            ASSERT_TRUE(
                qttest::processEventsUntil([&] { return !h.companion.canCancelDictation(); }));
            EXPECT_EQ(h.mode(), "idle");
            EXPECT_EQ(h.companion.bubble(), QString());
            EXPECT_EQ(h.controller->liveText(), QString());
            EXPECT_FALSE(h.controller->isActive());
            EXPECT_FALSE(engine->microphoneOpen);
            EXPECT_FALSE(h.monitor->running());

            // Whatever was still under way finds its dictation gone.
            engine->update(QString(), QStringLiteral("late"));
            engine->level(0.7f);
            engine->stopGate.finish();
            pause->release();
            if (stage == Stage::finishing) {
                ASSERT_TRUE(qttest::processEventsUntil([&] { return engine->stopReturned; }));
            }
            if (stage == Stage::cleaningUp) {
                hopThreads().waitForDone();
                QCoreApplication::processEvents();
            }
            h.time.advance(10);
            EXPECT_EQ(h.controller->liveText(), QString());
            EXPECT_EQ(h.companion.level(), 0.0f);
            EXPECT_TRUE(h.inserted.empty());
            EXPECT_EQ(h.clipboard(), QStringLiteral("before"));
            EXPECT_EQ(h.mode(), "idle");
            EXPECT_EQ(h.companion.bubble(), QString());
        }
    }
}

TEST(DictationController, ALateEscapeOfAnEarlierDictationLeavesTheNextOneAlone)
{
    // The desktop-wide monitor also sees Escape pressed in our own window, after the window's
    // Escape has already discarded the dictation; its report comes later.
    Harness h;
    h.listen();
    const KeyPressMonitor::Handler first = h.monitor->started().back();
    h.controller->cancel();
    h.listen();
    bool delivered = false;
    std::jthread([&] { first(DictationController::kEscapeKeyCode); }).join();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&] { delivered = true; }, Qt::QueuedConnection);
    ASSERT_TRUE(qttest::processEventsUntil([&] { return delivered; }));
    EXPECT_TRUE(h.controller->isActive());
    EXPECT_TRUE(h.lastEngine().microphoneOpen);
    EXPECT_EQ(h.mode(), "listening");
}
