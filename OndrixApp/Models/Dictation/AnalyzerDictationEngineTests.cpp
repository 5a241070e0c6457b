#include "OndrixApp/Models/Dictation/AnalyzerDictationEngine.h"
#include "tests/support/FakeSpeech.h"
#include "tests/support/QtTestEnvironment.h"

#include <QThread>
#include <gtest/gtest.h>
#include <latch>

using namespace ondrix;
using ondrix::test::constantBuffer;
using ondrix::test::FakeConverters;
using ondrix::test::FakeMicrophone;
using ondrix::test::FakeRecognizer;
using ondrix::test::FakeSpeechModels;

namespace {

// The engine's services over fakes: the models of `installed`, a microphone at `rate`.
struct Rig
{
    explicit Rig(std::vector<std::string> installed = {"en-US"}, double rate = 48000,
                 std::vector<int> failingConversions = {},
                 AudioFormat recognizerFormat = AudioFormat{16000, 1})
        : models(std::make_shared<FakeSpeechModels>(
              std::move(installed), "en_US", std::make_shared<FakeRecognizer>(recognizerFormat))),
          microphone(std::make_shared<FakeMicrophone>(rate)), converters(failingConversions)
    {}

    DictationServices services()
    {
        DictationServices services;
        services.models = models;
        services.microphone = microphone;
        services.makeConverter = converters.factory();
        return services;
    }

    FakeRecognizer &recognizer() { return *models->recognizer(); }

    std::shared_ptr<FakeSpeechModels> models;
    std::shared_ptr<FakeMicrophone> microphone;
    FakeConverters converters;
};

struct Update
{
    QString finalized;
    QString volatileText;
    bool onGuiThread = false;
    friend bool operator==(const Update &, const Update &) = default;
};

QCoro::Task<bool> completed(QCoro::Task<> task)
{
    co_await std::move(task);
    co_return true;
}

// Starts `engine` and returns the description of what start() threw; "" when it started.
std::string startError(const std::shared_ptr<AnalyzerDictationEngine> &engine, const char *locale,
                       std::vector<Update> *updates = nullptr, std::vector<float> *levels = nullptr)
{
    auto onUpdate = [updates](const QString &finalized, const QString &volatileText) {
        if (updates)
            updates->push_back(
                {finalized, volatileText,
                 QThread::currentThread() == QCoreApplication::instance()->thread()});
    };
    auto onLevel = [levels](float level) {
        if (levels)
            levels->push_back(level);
    };
    try {
        qttest::awaitTask(completed(engine->start(QString::fromUtf8(locale), onUpdate, onLevel)));
        return "";
    } catch (const Error &error) {
        return error.description();
    }
}

std::vector<float> firstSamples(const std::vector<AudioBuffer> &buffers)
{
    std::vector<float> values;
    for (const AudioBuffer &buffer : buffers)
        values.push_back(buffer.channels.front().front());
    return values;
}

} // namespace

TEST(AnalyzerDictationEngine, ReportsSettledTextAndGuessOnTheGuiThreadAndStopsWithBoth)
{
    Rig rig;
    rig.recognizer().script(
        [](std::size_t, std::size_t buffer, const AudioBuffer &) -> std::vector<SpeechResult> {
            switch (buffer) {
            case 0:
                return {{"hello", false}};
            case 1:
                return {{"hello world", true}};
            default:
                return {{"open", false}};
            }
        });
    auto engine = AnalyzerDictationEngine::create(rig.services());
    std::vector<Update> updates;
    std::vector<float> levels;
    ASSERT_EQ(startError(engine, "en_US", &updates, &levels), "");
    EXPECT_EQ(rig.microphone->tapFrames(), 4096u);
    EXPECT_EQ(rig.microphone->tapFormat(), (AudioFormat{48000, 1}));

    for (float value : {0.1f, 0.2f, 0.3f})
        ASSERT_TRUE(rig.microphone->deliver(constantBuffer(48000, value)));
    ASSERT_TRUE(
        qttest::processEventsUntil([&] { return updates.size() == 3 && levels.size() == 3; }));
    EXPECT_EQ(updates,
              (std::vector<Update>{
                  {"", "hello", true}, {"hello world", "", true}, {"hello world", "open", true}}));
    // 0.1 is -20 dB.
    EXPECT_NEAR(levels.front(), 30.0f / 45.0f, 1e-5);

    EXPECT_EQ(qttest::awaitTask(engine->stop()), "hello world open");
    EXPECT_FALSE(rig.microphone->isRunning());
    EXPECT_EQ(rig.recognizer().kinds(),
              std::vector<SpeechResultKind>{SpeechResultKind::utterances});
    const auto received = rig.recognizer().received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(firstSamples(received[0]), (std::vector<float>{0.1f, 0.2f, 0.3f}));
    for (const AudioBuffer &buffer : received[0])
        EXPECT_EQ(buffer.format, (AudioFormat{16000, 1}));
}

TEST(AnalyzerDictationEngine, StartsWithTheModelItFindsOrSaysWhyItCannot)
{
    const struct
    {
        const char *name;
        std::vector<std::string> installed;
        double microphoneRate;
        double recognizerRate;
        std::optional<std::string> microphoneFailure;
        std::optional<std::string> loadFailure;
        std::string error;
        std::vector<std::string> loaded;
        bool microphoneOpened;
    } cases[] = {
        {"a locale without a model falls back to en-US",
         {"en-US", "fr-FR"},
         48000,
         16000,
         {},
         {},
         "",
         {"en-US"},
         true},
        {"no model at all",
         {},
         48000,
         16000,
         {},
         {},
         "Dictation isn't available: no supported language for de_DE",
         {},
         false},
        {"no microphone",
         {"en-US"},
         0,
         16000,
         {},
         {},
         "Dictation isn't available: no microphone input",
         {"en-US"},
         false},
        {"a recognizer without a format",
         {"en-US"},
         48000,
         0,
         {},
         {},
         "Dictation isn't available: no compatible audio format",
         {"en-US"},
         false},
        {"the model does not load",
         {"en-US"},
         48000,
         16000,
         {},
         "The model is broken.",
         "The model is broken.",
         {"en-US"},
         false},
        {"the microphone does not open",
         {"en-US"},
         48000,
         16000,
         "The device is busy.",
         {},
         "The device is busy.",
         {"en-US"},
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(c.installed, c.microphoneRate, {}, AudioFormat{c.recognizerRate, 1});
        rig.microphone->startFailure = c.microphoneFailure;
        rig.models->loadFailure = c.loadFailure;
        auto engine = AnalyzerDictationEngine::create(rig.services());
        EXPECT_EQ(startError(engine, "de_DE"), c.error);
        EXPECT_EQ(rig.models->loaded(), c.loaded);
        EXPECT_EQ(rig.microphone->isRunning(), c.microphoneOpened);
        engine->cancel();
        EXPECT_FALSE(rig.microphone->isRunning());
    }
}

TEST(AnalyzerDictationEngine, CancelWhileTheModelLoadsFailsStartWithoutOpeningTheMicrophone)
{
    Rig rig;
    std::latch loading(1);
    std::latch release(1);
    rig.models->whileLoading = [&] {
        loading.count_down();
        release.wait();
    };
    auto engine = AnalyzerDictationEngine::create(rig.services());
    QCoro::Task<bool> start = completed(engine->start("en_US", {}, {}));
    loading.wait();
    engine->cancel();
    release.count_down();
    EXPECT_THROW(qttest::awaitTask(std::move(start)), Cancelled);
    EXPECT_FALSE(rig.microphone->wasTouched());
}

TEST(AnalyzerDictationEngine, FeedsEveryBufferItCanConvertWithAConverterForItsFormat)
{
    struct Sent
    {
        double rate;
        float value;
    };
    const struct
    {
        const char *name;
        std::vector<int> failingConversions;
        std::vector<Sent> sent;
        std::vector<float> received;
        std::vector<std::size_t> receivedFrames;
        std::vector<double> convertersFrom;
    } cases[] = {
        {"a failed conversion loses that buffer only",
         {1},
         {{48000, 0.1f}, {48000, 0.2f}, {48000, 0.3f}},
         {0.1f, 0.3f},
         {1365, 1365},
         {48000}},
        {"a switch from 48 to 44.1 kHz gets a fresh converter",
         {},
         {{48000, 0.1f}, {44100, 0.2f}},
         {0.1f, 0.2f},
         {1365, 1486},
         {48000, 44100}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig({"en-US"}, 48000, c.failingConversions);
        auto engine = AnalyzerDictationEngine::create(rig.services());
        ASSERT_EQ(startError(engine, "en_US"), "");
        for (const Sent &sent : c.sent)
            ASSERT_TRUE(rig.microphone->deliver(constantBuffer(sent.rate, sent.value)));
        qttest::awaitTask(engine->stop());

        const auto received = rig.recognizer().received();
        ASSERT_EQ(received.size(), 1u);
        EXPECT_EQ(firstSamples(received[0]), c.received);
        std::vector<std::size_t> frames;
        for (const AudioBuffer &buffer : received[0])
            frames.push_back(buffer.frameLength());
        EXPECT_EQ(frames, c.receivedFrames);
        std::vector<double> from;
        for (const auto &[input, output] : rig.converters.made()) {
            from.push_back(input.sampleRate);
            EXPECT_EQ(output, (AudioFormat{16000, 1}));
        }
        EXPECT_EQ(from, c.convertersFrom);
    }
}
