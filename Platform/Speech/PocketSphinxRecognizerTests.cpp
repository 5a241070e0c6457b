// The recognizer on the installed English model with a phrase grammar, fed with speech that
// festival makes for the test.
#include "OndrixCore/Foundation/Mutex.h"
#include "Platform/Speech/AudioFileReader.h"
#include "Platform/Speech/PocketSphinxModels.h"
#include "tests/support/Programs.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

using namespace ondrix;

namespace {

// Both alternatives are the very phrases twoPhrases() has spoken, so the tests can compare settled
// results with exact strings.
constexpr const char *kGrammar = "#JSGF V1.0;\n"
                                 "grammar phrases;\n"
                                 "public <phrase> = hello world | open the calendar;\n";

// "hello world", a pause of 1.5 s, "open the calendar", as festival says them.
std::string twoPhrases(const test::TempDir &folder)
{
    const std::string first = (folder / "first.wav").string();
    const std::string second = (folder / "second.wav").string();
    const std::string padded = (folder / "padded.wav").string();
    const std::string joined = (folder / "joined.wav").string();
    // EXPECT rather than ASSERT, since gtest's fatal checks need a function returning void;
    // callers check HasFailure() before they use the path.
    EXPECT_EQ(test::runProgram({"text2wave", "-o", first}, "hello world").status, 0);
    EXPECT_EQ(test::runProgram({"text2wave", "-o", second}, "open the calendar").status, 0);
    // Adds nothing in front and 1.5 s of silence behind, so the pause falls between the phrases
    // once the second file is appended.
    EXPECT_EQ(test::runProgram({"sox", first, padded, "pad", "0", "1.5"}).status, 0);
    EXPECT_EQ(test::runProgram({"sox", padded, second, joined}).status, 0);
    return joined;
}

// The file as microphone-sized buffers in its own format, then the end of the sound.
void feedFile(const std::string &path, const Channel<AudioBuffer> &sound)
{
    AudioFileReader reader(path);
    // The tests call this before recognize(), so the channel has to hold the whole file by the
    // time it returns.
    while (reader.framePosition() < reader.length())
        sound.push(reader.read(4096));
    // Without this the recognizer would not learn that the sound is over, and a test waiting for
    // the task could block for good.
    sound.finish();
}

// Gathers what one task reports. The handler keeps a pointer to this object, so it must outlive
// the task; the tests wait for the task before reading the results.
struct Collected
{
    Mutex mutex;
    std::vector<SpeechResult> results ONDRIX_GUARDED_BY(mutex);

    SpeechHandlers handlers()
    {
        return {[this](const SpeechResult &result) {
                    MutexLock lock(mutex);
                    results.push_back(result);
                },
                {}};
    }

    // Copies the settled texts in the order they arrived and leaves the guesses out.
    std::vector<std::string> finals()
    {
        MutexLock lock(mutex);
        std::vector<std::string> texts;
        for (const SpeechResult &result : results) {
            if (result.isFinal)
                texts.push_back(result.text);
        }
        return texts;
    }
};

} // namespace

TEST(PocketSphinxRecognizer, SettlesEachUtteranceOrTheWholeSoundAtItsEnd)
{
    test::TempDir folder;
    const std::string file = twoPhrases(folder);
    ASSERT_FALSE(HasFailure());
    const std::shared_ptr<SpeechRecognizer> recognizer =
        PocketSphinxModels(PocketSphinxModels::kDefaultFolder, std::string(kGrammar)).load("en-US");
    EXPECT_EQ(recognizer->audioFormat(), (AudioFormat{16000, 1}));

    const struct
    {
        SpeechResultKind kind;
        std::vector<std::string> finals;
    } cases[] = {
        {SpeechResultKind::utterances, {"hello world", "open the calendar"}},
        {SpeechResultKind::wholeSound, {"hello world open the calendar"}},
    };
    // One recognizer serves both cases in turn, while the channel and the results are new each
    // time, so nothing collected in one case can satisfy the next.
    for (const auto &c : cases) {
        Collected collected;
        Channel<AudioBuffer> sound;
        feedFile(file, sound);
        const auto task = recognizer->recognize(std::move(sound), c.kind, collected.handlers());
        ASSERT_TRUE(task->wait());
        // finals() locks the mutex itself, so it is called before the lock below is taken.
        EXPECT_EQ(collected.finals(), c.finals);
        // Guesses came before the settled text.
        MutexLock lock(collected.mutex);
        // Fatal, because front() and back() on an empty vector are undefined.
        ASSERT_FALSE(collected.results.empty());
        EXPECT_FALSE(collected.results.front().isFinal);
        EXPECT_TRUE(collected.results.back().isFinal);
    }
}

TEST(PocketSphinxRecognizer, GoesOnWithTheNextTaskAfterOneIsCancelledMidUtterance)
{
    test::TempDir folder;
    const std::string file = twoPhrases(folder);
    ASSERT_FALSE(HasFailure());
    const std::shared_ptr<SpeechRecognizer> recognizer =
        PocketSphinxModels(PocketSphinxModels::kDefaultFolder, std::string(kGrammar)).load("en-US");

    // The first task hears the start of the speech and then no end of it.
    Collected abandoned;
    Channel<AudioBuffer> endless;
    {
        // At most 4 x 4096 = 16384 frames go in and finish() is not called, so only cancel() can
        // be relied on to end this task.
        AudioFileReader reader(file);
        for (int i = 0; i < 4; ++i)
            endless.push(reader.read(4096));
    }
    auto first = recognizer->recognize(std::move(endless), SpeechResultKind::utterances,
                                       abandoned.handlers());
    first->cancel();
    ASSERT_TRUE(first->wait());
    // Guesses may have arrived before the cancel; only settled text is ruled out.
    EXPECT_TRUE(abandoned.finals().empty());

    Collected collected;
    Channel<AudioBuffer> sound;
    feedFile(file, sound);
    auto second =
        recognizer->recognize(std::move(sound), SpeechResultKind::wholeSound, collected.handlers());
    ASSERT_TRUE(second->wait());
    // Both phrases in one result, with nothing in front, also show that no words of the cancelled
    // task leaked into this one.
    EXPECT_EQ(collected.finals(), std::vector<std::string>{"hello world open the calendar"});
}
