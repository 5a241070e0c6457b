// The spoken dictation loop with a stand-in engine and speaker: which text comes back, and that an
// engine that never started is left alone.

#include "OndrixApp/Diagnostics/LiveCheck.h"
#include "OndrixApp/Models/Dictation/DictationError.h"
#include "tests/support/QtTestEnvironment.h"

#include <gtest/gtest.h>
#include <mutex>

using namespace ondrix;

namespace {

// Reports the scripted updates as it settles (in stop()), then returns its transcript.
class ScriptedEngine final : public DictationEngine
{
public:
    // The call is logged and the handler kept before the scripted failure, so a start that fails
    // still shows up in `calls`. The error reaches micLoopback when it awaits the task, inside its
    // try block.
    QCoro::Task<> start(QString locale, UpdateHandler onUpdate, LevelHandler) override
    {
        calls.push_back("start " + locale.toStdString());
        m_onUpdate = std::move(onUpdate);
        if (startError)
            throw DictationError::microphoneDenied();
        co_return;
    }

    QCoro::Task<QString> stop() override
    {
        calls.push_back("stop");
        // Delivered before the transcript is returned, so by the time micLoopback sees an empty
        // transcript its last update is already in place to fall back on.
        for (const auto &[finalized, guess] : updates)
            m_onUpdate(finalized, guess);
        co_return transcript;
    }

    // Logged so that an unexpected cancel would break the comparison of `calls`.
    void cancel() override { calls.push_back("cancel"); }

    bool startError = false;
    std::vector<std::pair<QString, QString>> updates;
    QString transcript;
    std::vector<std::string> calls;

private:
    UpdateHandler m_onUpdate;
};

class ScriptedSpeaker final : public Speaker
{
public:
    // Runs on a worker thread, hence the lock. The sentence is recorded before the scripted
    // failure, so a speaker that fails still shows what it was asked to say. The error is of the
    // type micLoopback swallows around speech.
    void say(const std::string &text, std::stop_token) override
    {
        {
            std::lock_guard lock(mutex);
            said.push_back(text);
        }
        if (fails)
            throw Error("Couldn't run /usr/bin/text2wave: No such file or directory");
    }

    bool fails = false;
    std::mutex mutex;
    std::vector<std::string> said;
};

} // namespace

TEST(LiveCheckDictation, TheTranscriptWinsElseTheLastUpdateElseTheStartError)
{
    const QString microphoneDenied =
        QStringLiteral("ERROR: ") +
        QString::fromStdString(DictationError::microphoneDenied().description());
    struct Case
    {
        const char *name;
        bool startError;
        bool speakerFails;
        std::vector<std::pair<QString, QString>> updates;
        QString transcript;
        QString heard;
        std::vector<std::string> calls;
    };
    // In the second case the later update replaces the first, and joining "testing on drugs" with
    // "  dictation " leaves a single space between them and none at the end. The last case scripts
    // updates and a transcript that must not surface: had stop() been called, "never heard" would
    // come back instead of the start error.
    const Case cases[] = {
        {"the final transcript",
         false,
         false,
         {{"testing", "on"}},
         "testing ondrix dictation one two three",
         "testing ondrix dictation one two three",
         {"start en-US", "stop"}},
        {"an empty transcript: the last update, settled text and guess joined",
         false,
         false,
         {{"", "testing"}, {"testing on drugs", "  dictation "}},
         "",
         "testing on drugs dictation",
         {"start en-US", "stop"}},
        {"a speaker that cannot speak: still stopped",
         false,
         true,
         {},
         "",
         "",
         {"start en-US", "stop"}},
        {"an engine that cannot start is neither stopped nor cancelled",
         true,
         false,
         {{"never", "heard"}},
         "never heard",
         microphoneDenied,
         {"start en-US"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto engine = std::make_shared<ScriptedEngine>();
        engine->startError = c.startError;
        engine->updates = c.updates;
        engine->transcript = c.transcript;
        const auto speaker = std::make_shared<ScriptedSpeaker>();
        speaker->fails = c.speakerFails;
        std::vector<std::chrono::milliseconds> waits;
        LiveCheck::ListeningDevices devices;
        devices.makeEngine = [engine] { return engine; };
        devices.speaker = speaker;
        // Records the wait and returns at once, so the pause after the sentence costs the test no
        // time.
        devices.sleep = [&](std::chrono::milliseconds duration) -> QCoro::Task<> {
            waits.push_back(duration);
            co_return;
        };

        EXPECT_EQ(qttest::awaitTask(LiveCheck::micLoopback(devices)), c.heard);
        // Compares the whole list, so an extra call or a different order fails as well as a
        // missing one.
        EXPECT_EQ(engine->calls, c.calls);
        using namespace std::chrono_literals;
        if (c.startError) {
            // A failed start returns before the speaker is used.
            EXPECT_TRUE(speaker->said.empty());
        } else {
            EXPECT_EQ(speaker->said,
                      std::vector<std::string>{"Testing Ondrix dictation. One, two, three."});
            EXPECT_EQ(waits, std::vector<std::chrono::milliseconds>{1500ms});
        }
    }
}
