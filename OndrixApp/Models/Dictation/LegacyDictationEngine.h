#pragma once
// The dictation engine that recognises in segments: each segment is one recognition task whose
// result is the best transcription of everything said in it; a segment ends after 50 seconds (or
// when the recognizer ends it), its text is settled and the next segment starts, until the
// dictation stops.
//
// GUI thread only (see DictationEngine). Made with create(): it must be held by a
// std::shared_ptr.

#include "OndrixApp/Models/Dictation/DictationEngine.h"
#include "OndrixApp/Models/Dictation/DictationServices.h"

#include <chrono>
#include <cstdint>
#include <memory>

namespace ondrix {

class LegacyDictationEngine final : public DictationEngine,
                                    public std::enable_shared_from_this<LegacyDictationEngine>
{
public:
    static constexpr std::size_t kBufferFrames = 4096;
    // A segment's sound ends after this long.
    static constexpr std::chrono::milliseconds kSegmentLength{50000};
    // How long stop() gives the last segment to deliver its final result.
    static constexpr std::chrono::milliseconds kSettleTime{600};

    static std::shared_ptr<LegacyDictationEngine> create();
    static std::shared_ptr<LegacyDictationEngine> create(DictationServices services);
    ~LegacyDictationEngine() override;
    LegacyDictationEngine(const LegacyDictationEngine &) = delete;
    LegacyDictationEngine &operator=(const LegacyDictationEngine &) = delete;

    // Asks for speech-recognition permission first. A locale without an installed model falls
    // back to the user's own language. Throws DictationError (speechDenied; unavailable with
    // "speech recognizer unavailable" or "no microphone input"), Cancelled when cancel() came
    // while it asked or loaded the model, or the microphone's Error.
    QCoro::Task<> start(QString locale, UpdateHandler onUpdate, LevelHandler onLevel) override;
    QCoro::Task<QString> stop() override;
    // Closes the microphone before it returns.
    void cancel() override;

private:
    struct Request;

    explicit LegacyDictationEngine(DictationServices services);

    void startSegment();
    void commitSegment();
    void handleResult(const SpeechResult &result);
    void endAudio();
    static QCoro::Task<>
    runSegmentTimer(std::weak_ptr<LegacyDictationEngine> engine, std::uint64_t timer,
                    std::function<QCoro::Task<>(std::chrono::milliseconds)> sleep);

    DictationServices m_services;
    bool m_cancelled = false;
    std::shared_ptr<SpeechRecognizer> m_recognizer;
    // The current segment's sound, which the tap feeds from the capture thread.
    const std::shared_ptr<Request> m_request;
    std::shared_ptr<RecognitionTask> m_task;
    QString m_finalized;
    QString m_volatile;
    UpdateHandler m_onUpdate;
    bool m_running = false;
    // The number of the segment timer that may still end a segment; 0 when none may.
    std::uint64_t m_segmentTimer = 0;
    std::uint64_t m_timersMade = 0;
};

} // namespace ondrix
