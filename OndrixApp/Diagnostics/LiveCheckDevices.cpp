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
#include "Platform/X11/X11ExternalEditor.h"

#include <QCoroTimer>

namespace ondrix {

namespace {

QCoro::Task<> sleepOnTimer(std::chrono::milliseconds duration)
{
    // Named: a temporary that lives across a suspension is destroyed twice by this compiler.
    QCoro::Task<> sleeping = QCoro::sleepFor(duration);
    co_await sleeping;
}

// Starts the editor as a program of its own: a session of its own, no console; it stays open
// after the check, and the process's reaper collects it whenever it ends.
std::optional<int64_t> launchEditor(const std::vector<std::string> &command)
{
    if (command.empty())
        return std::nullopt;
    SpawnRequest request;
    request.path = command.front();
    request.arguments.assign(command.begin() + 1, command.end());
    request.discardOutput = true;
    request.discardErrors = true;
    try {
        const ChildProcess editor = ChildProcess::spawn(request);
        return editor.pid();
    } catch (const Error &) {
        return std::nullopt;
    }
}

} // namespace

LiveCheck::EditorDevices LiveCheck::desktopEditor(std::string desktopID)
{
    EditorDevices devices;
    devices.editor = std::make_shared<X11ExternalEditor>(std::move(desktopID), &launchEditor,
                                                         std::make_shared<ATSPIAccessibility>());
    devices.insertText = [](const QString &text, bool restoreClipboard) {
        return TextInserter::insert(text, restoreClipboard);
    };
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
    devices.catalogue = [](const std::string &sandbox) { return TaskCatalog::all(sandbox); };
    devices.sleep = &sleepOnTimer;
    return devices;
}

} // namespace ondrix
