// The live check's spoken dictation loop: the computer says a sentence aloud while a dictation
// engine listens to the microphone.

#include "OndrixApp/Diagnostics/LiveCheck.h"
#include "OndrixApp/Models/Dictation/AnalyzerJoin.h"
#include "OndrixApp/Services/WorkerHop.h"

#include <QCoreApplication>

namespace ondrix {

using namespace std::chrono_literals;

QCoro::Task<QString> LiveCheck::micLoopback(ListeningDevices devices)
{
    const std::shared_ptr<DictationEngine> engine = devices.makeEngine();
    // Written by the engine's updates on the GUI thread; read once it has stopped.
    const auto latest = std::make_shared<QString>();
    std::optional<QString> failure;
    try {
        // Always US English, whatever language dictation is set to: the sentence is English.
        QCoro::Task<> starting = engine->start(
            QStringLiteral("en-US"),
            [latest](const QString &finalized, const QString &volatileText) {
                *latest = AnalyzerJoin::join(finalized, volatileText);
            },
            [](float) {});
        co_await starting;
    } catch (const std::exception &error) {
        failure = QString::fromLatin1(kErrorPrefix) + QString::fromStdString(error.what());
    }
    // An engine that never started is neither stopped nor cancelled.
    if (failure)
        co_return *failure;

    const std::shared_ptr<Speaker> speaker = devices.speaker;
    try {
        QCoro::Task<> speaking =
            onWorkerThread(QCoreApplication::instance(), [speaker](std::stop_token stop) {
                speaker->say(kSpokenSentence, stop);
            });
        co_await speaking;
    } catch (const Error &) {
        // No speech: the engine hears nothing, which the result shows.
    }
    QCoro::Task<> trailing = devices.sleep(1500ms);
    co_await trailing;

    QString transcript;
    try {
        QCoro::Task<QString> stopping = engine->stop();
        transcript = co_await stopping;
    } catch (const std::exception &) {
        // What the engine reported while it listened stands.
    }
    co_return transcript.isEmpty() ? *latest : transcript;
}

} // namespace ondrix
