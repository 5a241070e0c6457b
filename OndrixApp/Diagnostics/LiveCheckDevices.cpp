// What the live check drives on this desktop.

#include "OndrixApp/Diagnostics/FestivalSpeaker.h"
#include "OndrixApp/Diagnostics/LiveCheck.h"
#include "OndrixApp/Models/Dictation/AnalyzerDictationEngine.h"
#include "OndrixApp/Models/Dictation/LegacyDictationEngine.h"
#include "OndrixApp/Services/Permissions.h"
#include "OndrixApp/Services/ScreenCapture.h"
#include "OndrixApp/Services/ScreenFrames.h"
#include "OndrixApp/Services/TextInserter.h"
#include "OndrixApp/Views/Companion/CompanionPanel.h"
#include "OndrixApp/Views/Companion/PointerController.h"
#include "OndrixSystem/Process/ChildProcess.h"
#include "OndrixSystem/TaskCatalog/TaskCatalog.h"
#include "Platform/ATSPI/ATSPIAccessibility.h"
#include "Platform/X11/X11ClipboardOwnership.h"
#include "Platform/X11/X11ExternalEditor.h"

#include <QCoroFuture>
#include <QCoroTimer>
#include <QFuture>
#include <QPromise>

namespace ondrix {

namespace {

QCoro::Task<> sleepOnTimer(std::chrono::milliseconds duration)
{
    // Named: a temporary that lives across a suspension is destroyed twice by this compiler.
    QCoro::Task<> sleeping = QCoro::sleepFor(duration);
    co_await sleeping;
}

// Starts the editor as a program of its own: a session of its own, no console. The check ends it
// by its process; the process's reaper collects it.
std::optional<int64_t> launchEditor(const X11ExternalEditor::Launch &launch)
{
    const std::vector<std::string> &command = launch.command;
    if (command.empty())
        return std::nullopt;
    SpawnRequest request;
    request.path = command.front();
    request.arguments.assign(command.begin() + 1, command.end());
    request.environment = environmentWith(launch.environment);
    request.discardOutput = true;
    request.discardErrors = true;
    try {
        const ChildProcess editor = ChildProcess::spawn(request);
        return editor.pid();
    } catch (const Error &) {
        return std::nullopt;
    }
}

// The application's text insertion, the earlier clipboard put back, awaited until it has pasted.
QCoro::Task<TextInsertion> insertRestoring(QString text)
{
    // A promise of nothing plus the outcome beside it: a future the application's end cancels
    // carries no outcome, and is then read as a paste that was not sent.
    auto done = std::make_shared<QPromise<void>>();
    auto outcome = std::make_shared<TextInsertion>(TextInsertion{false, true});
    QFuture<void> pasted = done->future();
    done->start();
    TextInserter::insert(text, true, [done, outcome](const TextInsertion &ended) {
        *outcome = ended;
        done->finish();
    });
    co_await pasted;
    co_return *outcome;
}

} // namespace

LiveCheck::EditorDevices LiveCheck::desktopEditor(std::string desktopID)
{
    EditorDevices devices;
    // Mousepad's option applies to Mousepad alone.
    std::vector<std::string> ownInstance;
    if (desktopID == ExternalEditor::kDefaultDesktopID)
        ownInstance.push_back(ExternalEditor::kDefaultOwnInstanceOption);
    devices.editor =
        std::make_shared<X11ExternalEditor>(std::move(desktopID), std::move(ownInstance),
                                            &launchEditor, std::make_shared<ATSPIAccessibility>());
    devices.clipboard = ClipboardCare::desktop();
    devices.insertText = &insertRestoring;
    devices.sleep = &sleepOnTimer;
    return devices;
}

LiveCheck::ListeningDevices LiveCheck::desktopListening()
{
    ListeningDevices devices;
    devices.makeEngine = []() -> std::shared_ptr<DictationEngine> {
        if (kSpeechAnalyzerAvailable)
            return AnalyzerDictationEngine::create();
        return LegacyDictationEngine::create();
    };
    devices.speaker = std::make_shared<FestivalSpeaker>();
    devices.sleep = &sleepOnTimer;
    return devices;
}

LiveCheck::Devices LiveCheck::desktopDevices(PointerController &pointer)
{
    Devices devices;
    devices.grants = &Permissions::grants();
    devices.capture = []() -> QCoro::Task<ScreenSnapshot> {
        QCoro::Task<ScreenSnapshot> capturing = ScreenCapture::shared()->captureScreenUnderCursor();
        co_return co_await capturing;
    };
    devices.companion = &pointer;
    devices.companionFrame = [&pointer] {
        return globalRectFromQt(QRectF(pointer.panel().geometry()), primaryScreenGeometry());
    };
    devices.insertIntoEditor = [](QString marker) {
        return insertIntoTextEdit(std::move(marker), desktopEditor());
    };
    devices.listen = [] { return micLoopback(desktopListening()); };
    devices.catalogue = [](const std::string &sandbox) {
        return TaskCatalog::all(sandbox, {}, std::make_shared<X11ClipboardOwnership>());
    };
    devices.removeLeftovers = [] { FestivalSpeaker::removeLeftovers(); };
    devices.sleep = &sleepOnTimer;
    return devices;
}

} // namespace ondrix
