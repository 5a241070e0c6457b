#pragma once
// The dictation engine that runs one recognition over the whole dictation: microphone sound is
// converted to the recognizer's format and pushed into a channel that the recognizer's thread
// reads; each utterance's text is settled when the speaker pauses, and the guess at the current
// utterance is the volatile text. It also transcribes audio files.
//
// GUI thread only (see DictationEngine), except feed(), which the capture thread calls. Made
// with create(): it must be held by a std::shared_ptr.

#include "OndrixApp/Models/Dictation/DictationEngine.h"
#include "OndrixApp/Models/Dictation/DictationServices.h"
#include "Platform/Speech/AudioBuffer.h"

#include <memory>

namespace ondrix {

class AnalyzerDictationEngine final : public DictationEngine,
                                      public std::enable_shared_from_this<AnalyzerDictationEngine>
{
public:
    // Microphone buffers are this many frames long.
    static constexpr std::size_t kBufferFrames = 4096;

    static std::shared_ptr<AnalyzerDictationEngine> create();
    static std::shared_ptr<AnalyzerDictationEngine> create(DictationServices services);
    ~AnalyzerDictationEngine() override;
    AnalyzerDictationEngine(const AnalyzerDictationEngine &) = delete;
    AnalyzerDictationEngine &operator=(const AnalyzerDictationEngine &) = delete;

    // A locale without an installed model falls back to "en-US". Throws DictationError
    // `unavailable` (no supported language, no compatible audio format, no microphone input),
    // Cancelled when cancel() came while the model loaded or the microphone opened, or the
    // model's or the microphone's Error.
    QCoro::Task<> start(QString locale, UpdateHandler onUpdate, LevelHandler onLevel) override;
    QCoro::Task<QString> stop() override;
    // Closes the microphone before it returns.
    void cancel() override;

    // Finds the model for `locale` (or "en-US"), loads it and starts recognition, without
    // touching the microphone. Throws as start() does, except for the microphone.
    QCoro::Task<> prepare(QString locale, UpdateHandler onUpdate);

    // Converts one buffer to the recognizer's format and hands it over; a buffer that cannot be
    // converted is dropped. Before prepare() every buffer is dropped. Any thread, one at a time,
    // never at the same time as prepare().
    void feed(const AudioBuffer &buffer);

    // Ends the sound (with what the converter still held back), waits for the last results and
    // returns the settled text joined with the guess. Call once feeding is over.
    QCoro::Task<QString> finish();

    // The text of an audio file, recognised with the system's model for `locale`; the
    // microphone is never touched. Throws like prepare(), or Error when the file cannot be opened
    // or read.
    static QCoro::Task<QString> transcribe(QString file, QString locale);
    static QCoro::Task<QString> transcribe(QString file, QString locale,
                                           DictationServices services);

private:
    struct Feeder;
    struct Results;

    explicit AnalyzerDictationEngine(DictationServices services);

    DictationServices m_services;
    bool m_cancelled = false;
    std::shared_ptr<SpeechRecognizer> m_analyzer;
    // The analyzer's format, the channel's sending end and the converter. The tap holds it
    // weakly, so a buffer arriving after the engine is gone is dropped.
    std::shared_ptr<Feeder> m_feeder;
    // The recognition on the recognizer's thread, which is also where results are read.
    std::shared_ptr<RecognitionTask> m_resultsTask;
    // The settled text and the guess, written by the recognizer's thread and read by finish().
    std::shared_ptr<Results> m_results;
};

} // namespace ondrix
