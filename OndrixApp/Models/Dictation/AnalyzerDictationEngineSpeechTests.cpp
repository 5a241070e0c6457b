// File transcription through the real recognizer: speech made by two synthesizers, silence and
// empty files, under a phrase grammar (which makes the words exact) and under the language model.
#include "OndrixApp/Models/Dictation/AnalyzerDictationEngine.h"
#include "Platform/Speech/PocketSphinxModels.h"
#include "Platform/Speech/SoxrAudioConverter.h"
#include "tests/support/FakeSpeech.h"
#include "tests/support/QtTestEnvironment.h"
#include "tests/support/TempDir.h"

#include <QProcess>
#include <functional>
#include <gtest/gtest.h>

using namespace ondrix;

namespace {

// An utterance can only be one of these two phrases, so a result holding both must have been
// joined from two utterances.
constexpr const char *kGrammar = "#JSGF V1.0;\n"
                                 "grammar phrases;\n"
                                 "public <phrase> = hello world | open the calendar;\n";

// Runs a program to its end; the test fails unless it exits with 0.
void run(const QString &program, const QStringList &arguments, const QByteArray &input = {})
{
    QProcess process;
    process.start(program, arguments);
    // A failed ASSERT leaves only this function, not its caller. Tests therefore ask
    // HasFatalFailure() once their sound file should be made.
    ASSERT_TRUE(process.waitForStarted()) << program.toStdString() << " is missing";
    process.write(input);
    // Ends the program's standard input. One that reads its text from there, like text2wave, would
    // otherwise wait for more until the timeout below.
    process.closeWriteChannel();
    ASSERT_TRUE(process.waitForFinished(60000));
    // Checked before the exit code, which means something only after a normal exit, not after a
    // crash.
    ASSERT_EQ(process.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
}

// Takes the words as an argument, while festival() below sends them through standard input. Both
// return the path even when the program failed.
QString espeak(const test::TempDir &folder, const QString &name, const QString &words)
{
    const QString path = QString::fromStdString((folder / name.toStdString()).string());
    run("espeak-ng", {"-w", path, words});
    return path;
}

QString festival(const test::TempDir &folder, const QString &name, const QString &words)
{
    const QString path = QString::fromStdString((folder / name.toStdString()).string());
    run("text2wave", {"-o", path}, words.toUtf8());
    return path;
}

// `first`, a pause of `seconds`, then `second`; both made by the same synthesizer, so in one
// format.
QString withPause(const test::TempDir &folder, const QString &first, double seconds,
                  const QString &second)
{
    // Fixed names: a second call in the same folder overwrites the first result, and neither input
    // may use these names.
    const QString padded = QString::fromStdString((folder / "padded.wav").string());
    const QString joined = QString::fromStdString((folder / "joined.wav").string());
    // Adds no silence before the sound and `seconds` after it: with 1.5, the second phrase begins
    // 1.5 s after the first file's end.
    run("sox", {first, padded, "pad", "0", QString::number(seconds)});
    // Given two inputs, sox puts them one after the other, which needs the same rate and channel
    // count in both.
    run("sox", {padded, second, joined});
    return joined;
}

// Real models and a real converter with a fake microphone. Without a grammar the recognizer uses
// its language model; the caller keeps its pointer to the microphone to ask later whether it was
// used.
DictationServices fileServices(std::optional<std::string> grammar,
                               std::shared_ptr<test::FakeMicrophone> microphone)
{
    DictationServices services;
    services.models = std::make_shared<PocketSphinxModels>(PocketSphinxModels::kDefaultFolder,
                                                           std::move(grammar));
    services.makeConverter = SoxrAudioConverter::factory();
    services.microphone = std::move(microphone);
    return services;
}

} // namespace

TEST(AnalyzerDictationEngineSpeech, TranscribesFilesExactlyUnderAPhraseGrammar)
{
    using Make = std::function<QString(const test::TempDir &)>;
    // Each case makes its sound file in the given folder and returns the path; `text` is the exact
    // transcript expected.
    const struct
    {
        const char *name;
        Make make;
        const char *text;
    } cases[] = {
        {"espeak-ng", [](const test::TempDir &d) { return espeak(d, "e.wav", "hello world"); },
         "hello world"},
        {"festival", [](const test::TempDir &d) { return festival(d, "f.wav", "hello world"); },
         "hello world"},
        {"festival at 48 kHz in stereo",
         [](const test::TempDir &d) {
             const QString source = festival(d, "f.wav", "hello world");
             const QString path = QString::fromStdString((d / "stereo.wav").string());
             // Changes rate and channel count, so the engine has to convert from another format
             // than the one the synthesizer wrote.
             run("sox", {source, "-r", "48000", "-c", "2", path});
             return path;
         },
         "hello world"},
        {"two espeak-ng phrases 1.5 s apart",
         [](const test::TempDir &d) {
             // The two files need names of their own, as both must exist when they are joined.
             return withPause(d, espeak(d, "a.wav", "hello world"), 1.5,
                              espeak(d, "b.wav", "open the calendar"));
         },
         "hello world open the calendar"},
        {"two festival phrases 1.5 s apart",
         [](const test::TempDir &d) {
             return withPause(d, festival(d, "a.wav", "hello world"), 1.5,
                              festival(d, "b.wav", "open the calendar"));
         },
         "hello world open the calendar"},
        {"3 s of silence",
         [](const test::TempDir &d) {
             const QString path = QString::fromStdString((d / "silence.wav").string());
             // `-n` stands for no input file, and trim keeps 3 s of the endless silence it yields.
             run("sox", {"-n", "-r", "16000", "-c", "1", path, "trim", "0", "3"});
             return path;
         },
         ""},
        {"an empty file",
         [](const test::TempDir &d) {
             const QString path = QString::fromStdString((d / "empty.wav").string());
             // Trimmed to no length: a valid sound file with no frames. The reading loop ends at
             // once, nothing is fed, and finish() still has to return, with an empty text.
             run("sox", {"-n", "-r", "16000", "-c", "1", "-b", "16", path, "trim", "0", "0"});
             return path;
         },
         ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so names such as a.wav can be used again.
        test::TempDir folder;
        const QString file = c.make(folder);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        auto microphone = std::make_shared<test::FakeMicrophone>();
        EXPECT_EQ(
            qttest::awaitTask(AnalyzerDictationEngine::transcribe(
                                  file, "en_US", fileServices(std::string(kGrammar), microphone)))
                .toStdString(),
            c.text);
        // transcribe() goes through prepare() and finish() alone; start(), stop() and cancel() are
        // what use the microphone.
        EXPECT_FALSE(microphone->wasTouched());
    }
}

TEST(AnalyzerDictationEngineSpeech, TranscribesWithTheLanguageModel)
{
    test::TempDir folder;
    const QString file = festival(folder, "f.wav", "hello world");
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    // No grammar here, hence the language model.
    const QString text = qttest::awaitTask(AnalyzerDictationEngine::transcribe(
        file, "en_US", fileServices(std::nullopt, std::make_shared<test::FakeMicrophone>())));
    // The open vocabulary's words vary with the voice; that there are some is what counts.
    EXPECT_FALSE(text.trimmed().isEmpty());
}

TEST(AnalyzerDictationEngineSpeech, FailsForAFileThatCannotBeRead)
{
    test::TempDir folder;
    const std::string notSound = (folder / "notes.wav").string();
    // The file exists and is named like a sound file, so it is the content that must be refused.
    test::writeFile(notSound, "these are not samples");
    try {
        // The file is opened on a worker thread; the error has to travel from there through the
        // awaited tasks to this catch.
        qttest::awaitTask(AnalyzerDictationEngine::transcribe(
            QString::fromStdString(notSound), "en_US",
            fileServices(std::string(kGrammar), std::make_shared<test::FakeMicrophone>())));
        ADD_FAILURE() << "a file that is not sound was transcribed";
    } catch (const Error &error) {
        // The message must name the file. An exception of another type is not caught here and
        // fails the test as well.
        EXPECT_NE(error.description().find(notSound), std::string::npos) << error.description();
    }
}
