/*
 * Drives the dictation engine with a fake microphone, fake speech models and virtual time. A Rig
 * builds the services an engine is created with and keeps hold of the same fakes, which the tests
 * then script, feed and inspect. Results travel through the event loop, so the long test waits for
 * the effect of one step before it takes the next. One test follows a dictation through three
 * segments; the other goes through five ways start() can end.
 */
#include "OndrixApp/Models/Dictation/DictationError.h"
#include "OndrixApp/Models/Dictation/LegacyDictationEngine.h"
#include "tests/support/FakeSpeech.h"
#include "tests/support/QtTestEnvironment.h"
#include "tests/support/QtVirtualTime.h"

#include <gtest/gtest.h>

using namespace ondrix;
using namespace std::chrono_literals;
using ondrix::test::constantBuffer;
using ondrix::test::FakeMicrophone;
using ondrix::test::FakeRecognizer;
using ondrix::test::FakeSpeechModels;

namespace {

QCoro::Task<bool> granted()
{
    co_return true;
}

QCoro::Task<bool> refused()
{
    co_return false;
}

// Gives a task without a result a value for awaitTask() to return; an exception from the task
// still comes out of the co_await and reaches the test.
QCoro::Task<bool> completed(QCoro::Task<> task)
{
    co_await std::move(task);
    co_return true;
}

struct Rig
{
    explicit Rig(std::vector<std::string> installed = {"en-US"}, double rate = 48000)
        : models(std::make_shared<FakeSpeechModels>(std::move(installed), "en_US")),
          microphone(std::make_shared<FakeMicrophone>(rate))
    {}
    // The engine's segment timer outlives a run; it must end before the test does.
    ~Rig() { EXPECT_TRUE(time.runOut()); }

    DictationServices services(bool permission = true)
    {
        DictationServices services;
        services.models = models;
        services.microphone = microphone;
        services.requestSpeechPermission = permission ? &granted : &refused;
        services.sleep = time.sleeper();
        return services;
    }

    FakeRecognizer &recognizer() { return *models->recognizer(); }

    qttest::VirtualTime time;
    std::shared_ptr<FakeSpeechModels> models;
    std::shared_ptr<FakeMicrophone> microphone;
};

} // namespace

TEST(LegacyDictationEngine, SplitsLongDictationIntoSegmentsJoinedBySingleSpaces)
{
    Rig rig;
    // The extra spaces around the second text must not survive the join.
    const std::vector<std::string> segmentTexts = {"one", " two  ", "three"};
    // The first function answers each buffer with a guess; the second gives the final text once a
    // segment's sound has ended.
    rig.recognizer().script(
        [](std::size_t task, std::size_t, const AudioBuffer &) -> std::vector<SpeechResult> {
            return {{"guess " + std::to_string(task), false}};
        },
        [&](std::size_t task) -> std::optional<SpeechResult> {
            return SpeechResult{segmentTexts.at(task), true};
        });
    auto engine = LegacyDictationEngine::create(rig.services());
    std::vector<std::pair<QString, QString>> updates;
    qttest::awaitTask(
        completed(engine->start("en_US",
                                [&](const QString &finalized, const QString &volatileText) {
                                    updates.emplace_back(finalized, volatileText);
                                },
                                {})));

    // 120 seconds of speech: segments end at 50 and 100 seconds, the last one at stop.
    for (std::size_t segment = 0; segment < 3; ++segment) {
        // The next task appears only after the last segment's final result has gone through the
        // event loop; sound delivered sooner would go to the finished segment.
        ASSERT_TRUE(qttest::processEventsUntil(
            [&] { return rig.recognizer().taskCount() == segment + 1; }));
        ASSERT_TRUE(rig.microphone->deliver(constantBuffer(48000, 0.1f * float(segment + 1))));
        ASSERT_TRUE(qttest::processEventsUntil([&] {
            return !updates.empty() && updates.back().second == QString("guess %1").arg(segment);
        }));
        // The first two steps use up kSegmentLength exactly; 20 seconds leave the third segment
        // open, so that stop() has to end it.
        rig.time.advance(segment < 2 ? 50s : 20s);
    }
    QCoro::Task<QString> stopping = engine->stop();
    // The final result arrives while stop() is still in its settle wait, since the clock has not
    // moved.
    ASSERT_TRUE(qttest::processEventsUntil(
        [&] { return updates.back() == std::pair<QString, QString>("one two three", ""); }));
    rig.time.advance(LegacyDictationEngine::kSettleTime);
    EXPECT_EQ(qttest::awaitTask(std::move(stopping)), "one two three");

    EXPECT_FALSE(rig.microphone->isRunning());
    const auto received = rig.recognizer().received();
    ASSERT_EQ(received.size(), 3u) << "no segment starts after the stop";
    for (std::size_t segment = 0; segment < 3; ++segment) {
        // One buffer per segment, at levels 0.1, 0.2 and 0.3, shows that no sound reached a
        // neighbour.
        ASSERT_EQ(received[segment].size(), 1u);
        EXPECT_FLOAT_EQ(received[segment][0].channels.front().front(), 0.1f * float(segment + 1));
    }
    EXPECT_EQ(rig.recognizer().kinds(),
              std::vector<SpeechResultKind>(3, SpeechResultKind::wholeSound));
    // Guesses and final texts alternate: index 0 is guess 0, 1 the first commit, 2 guess 1 and 3
    // the second commit.
    EXPECT_EQ(updates[1], (std::pair<QString, QString>("one", "")));
    EXPECT_EQ(updates[3], (std::pair<QString, QString>("one two", "")));
}

TEST(LegacyDictationEngine, StartsWithTheUsersLanguageOrSaysWhyItCannot)
{
    const struct
    {
        const char *name;
        bool permission;
        std::vector<std::string> installed;
        double microphoneRate;
        std::optional<std::string> loadFailure;
        std::string error;
        // The locales a load was tried for, so a failing load is listed too.
        std::vector<std::string> loaded;
    } cases[] = {
        {"speech recognition refused",
         false,
         {"en-US"},
         48000,
         {},
         DictationError::speechDenied().description(),
         {}},
        {"a locale without a model falls back to the user's language",
         true,
         {"en-US"},
         48000,
         {},
         "",
         {"en-US"}},
        {"neither has a model",
         true,
         {"fr-FR"},
         48000,
         {},
         "Dictation isn't available: speech recognizer unavailable",
         {}},
        {"the model does not load",
         true,
         {"en-US"},
         48000,
         "broken",
         "Dictation isn't available: speech recognizer unavailable",
         {"en-US"}},
        {"no microphone",
         true,
         {"en-US"},
         0,
         {},
         "Dictation isn't available: no microphone input",
         {"en-US"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(c.installed, c.microphoneRate);
        rig.models->loadFailure = c.loadFailure;
        auto engine = LegacyDictationEngine::create(rig.services(c.permission));
        std::string error;
        try {
            // No case has a model for de_DE, so each run that gets past permission relies on the
            // system locale en_US. The handlers are empty, which the engine must accept.
            qttest::awaitTask(completed(engine->start("de_DE", {}, {})));
        } catch (const Error &thrown) {
            error = thrown.description();
        }
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(rig.models->loaded(), c.loaded);
        EXPECT_EQ(rig.microphone->isRunning(), c.error.empty());
        // Checked without processing events: the microphone must be closed by the time cancel()
        // returns, also after a start() that failed.
        engine->cancel();
        EXPECT_FALSE(rig.microphone->isRunning());
    }
}
