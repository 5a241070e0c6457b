// Dictation from the microphone of scripts/with-desktop's private sound server: what paplay
// plays to its null sink is what the engine hears through the sink's monitor.
#include "OndrixApp/Models/Dictation/AnalyzerDictationEngine.h"
#include "Platform/Speech/PocketSphinxModels.h"
#include "tests/support/Programs.h"
#include "tests/support/QtTestEnvironment.h"
#include "tests/support/TempDir.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace ondrix;

namespace {

// A JSGF grammar with two whole phrases: an utterance can only come out as one of them.
constexpr const char *kGrammar = "#JSGF V1.0;\n"
                                 "grammar phrases;\n"
                                 "public <phrase> = hello world | open the calendar;\n";

// Wraps a task without a result in one that yields true. The task is taken by value, so this
// coroutine keeps it alive while waiting, and an exception from it passes on to whoever awaits the
// wrapper.
QCoro::Task<bool> completed(QCoro::Task<> task)
{
    co_await std::move(task);
    co_return true;
}

// The system's services, with a phrase grammar so the words are exact.
std::shared_ptr<AnalyzerDictationEngine> listeningEngine()
{
    DictationServices services = DictationServices::system();
    services.models = std::make_shared<PocketSphinxModels>(PocketSphinxModels::kDefaultFolder,
                                                           std::string(kGrammar));
    return AnalyzerDictationEngine::create(std::move(services));
}

// One line for each stream that is recording, so empty output means that no microphone is open on
// this server.
std::string sourceOutputs()
{
    return test::runProgram({"pactl", "list", "short", "source-outputs"}).output;
}

} // namespace

TEST(AnalyzerDictationEngineDesktop, HearsSpeechPlayedToTheMicrophone)
{
    ASSERT_NE(std::getenv("PULSE_SERVER"), nullptr) << "run under scripts/with-desktop --pulse";
    test::TempDir folder;
    const std::string speech = (folder / "speech.wav").string();
    // text2wave reads the words from its standard input.
    ASSERT_EQ(test::runProgram({"text2wave", "-o", speech}, "hello world").status, 0);

    auto engine = listeningEngine();
    std::vector<std::pair<QString, QString>> updates;
    std::vector<float> levels;
    qttest::awaitTask(completed(engine->start(
        "en_US",
        [&](const QString &finalized, const QString &volatileText) {
            updates.emplace_back(finalized, volatileText);
        },
        [&](float level) { levels.push_back(level); })));

    // Played only once start() has completed: the microphone is open by then and the first word is
    // not lost.
    test::BackgroundProgram player({"paplay", speech});
    ASSERT_TRUE(player.started());
    // The engine posts its updates to the GUI thread, so they arrive only while events are
    // processed.
    ASSERT_TRUE(qttest::processEventsUntil([&] {
        return std::any_of(updates.begin(), updates.end(),
                           [](const auto &update) { return update.first == "hello world"; });
    }));
    EXPECT_EQ(player.wait(), 0);
    // The words showed as a guess before they were settled.
    ASSERT_FALSE(updates.empty());
    // In the first update nothing is settled yet: the first text is empty and the second holds the
    // guess.
    EXPECT_TRUE(updates.front().first.isEmpty());
    EXPECT_FALSE(updates.front().second.isEmpty());
    EXPECT_GT(*std::max_element(levels.begin(), levels.end()), 0.0f);

    // stop() joins the settled text with any guess left over; the phrase must come back once, not
    // doubled.
    EXPECT_EQ(qttest::awaitTask(engine->stop()), "hello world");
    EXPECT_EQ(sourceOutputs(), "");
}

TEST(AnalyzerDictationEngineDesktop, CancelClosesTheMicrophone)
{
    ASSERT_NE(std::getenv("PULSE_SERVER"), nullptr) << "run under scripts/with-desktop --pulse";
    auto engine = listeningEngine();
    qttest::awaitTask(completed(engine->start("en_US", {}, {})));
    const std::string listening = sourceOutputs();
    // Exactly one stream, the engine's own; this also shows that the empty list below is a real
    // change.
    EXPECT_EQ(std::count(listening.begin(), listening.end(), '\n'), 1) << listening;
    engine->cancel();
    // Asked without processing events in between, since cancel() must have closed the microphone
    // when it returns.
    EXPECT_EQ(sourceOutputs(), "");
}
