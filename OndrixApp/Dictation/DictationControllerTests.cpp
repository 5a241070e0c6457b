// The dictation controller with engines the test drives, a real engine (its settings, key status
// and model client talking to a loopback messages server), the real companion state on virtual
// time, and fakes for the microphone answer, the paste and the desktop-wide key monitor.

#include "OndrixApp/Chat/ChatModel.h"
#include "OndrixApp/Companion/CompanionState.h"
#include "OndrixApp/Dictation/AnalyzerDictationEngine.h"
#include "OndrixApp/Dictation/DictationController.h"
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
#include <QWidget>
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
};

// A desktop-wide key monitor that the test presses keys on, from a thread of its own like the
// real one.
class FakeKeyMonitor final : public KeyPressMonitor
{
public:
    bool start(Handler handler) override
    {
        std::lock_guard lock(m_mutex);
        m_handler = std::move(handler);
        ++m_starts;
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
    int starts() const
    {
        std::lock_guard lock(m_mutex);
        return m_starts;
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
    Handler m_handler; // Guarded by m_mutex.
    int m_starts = 0;  // Guarded by m_mutex.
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
            settings.model = "claude-sonnet-4-5";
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

    ~Harness() { controller.reset(); }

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
