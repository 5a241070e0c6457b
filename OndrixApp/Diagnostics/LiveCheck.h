#pragma once
// The live check: a diagnostic mode that tries the installed features end to end, against the
// real model provider, the real app-integration service and this desktop, and writes how each
// check went into a report file (LiveCheckReport): the model's reply and its web search, the
// integration service's accounts, search and a Gmail fetch, a screenshot and the companion
// pointing at its centre, text inserted into another application and read back, dictation
// hearing a sentence the computer says aloud, and the task catalogue run through the desktop
// tools. It shows no window of its own, posts nothing and prints nothing; the report is its only
// output. The program enters it through ONDRIX_LIVE_CHECK_OUT once the model and the tools exist,
// and quits after it.
//
// GUI thread only. Every step waits for the previous one; what blocks (the model, the network,
// the grants' checks, the editor, speech, the catalogue) runs on workers, and the waits are
// timers, so the event loop keeps turning meanwhile (the companion moves, the other application
// reads the clipboard).

#include "OndrixApp/Diagnostics/ClipboardCare.h"
#include "OndrixApp/Diagnostics/LiveCheckItem.h"
#include "OndrixApp/Diagnostics/Speaker.h"
#include "OndrixApp/Models/AppSurfaces.h"
#include "OndrixApp/Models/Dictation/DictationEngine.h"
#include "OndrixApp/Services/ScreenSnapshot.h"
#include "OndrixApp/Services/TextInserter.h"
#include "OndrixCore/OndrixEngine.h"
#include "OndrixCore/Screen/Geometry.h"
#include "OndrixSystem/TaskCatalog/CatalogTask.h"
#include "OndrixSystem/TaskCatalog/TaskResult.h"
#include "Platform/ExternalEditor.h"
#include "Platform/PrivacyGrants.h"

#include <QCoroTask>
#include <QString>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ondrix {

class AppModel;
class PointerController;

class LiveCheck final
{
public:
    using Item = LiveCheckItem;
    // Resumes after the duration, on the GUI thread.
    using Sleep = std::function<QCoro::Task<>(std::chrono::milliseconds)>;

    LiveCheck() = delete;

    static constexpr const char *kBasicPrompt =
        "Reply with exactly the text ONDRIX_OK and nothing else.";
    static constexpr const char *kBasicToken = "ONDRIX_OK";
    // The news section the web-search prompt names.
    static constexpr const char *kNewsAddress = "https://www.bbc.com/news";
    static constexpr const char *kPointingLabel = "Ondrix live check: pointing works";
    static constexpr double kPointingSeconds = 4;
    static constexpr const char *kInsertionMarkerPrefix = "Ondrix insertion test ";
    static constexpr const char *kSpokenSentence = "Testing Ondrix dictation. One, two, three.";
    // What a heard text starts with when the dictation engine could not start.
    static constexpr const char *kErrorPrefix = "ERROR: ";

    // What the insertion into another application drives.
    struct EditorDevices
    {
        std::shared_ptr<ExternalEditor> editor;
        // What is asked of the clipboard before the paste takes it.
        ClipboardCare clipboard;
        // Puts a text on the clipboard, pastes it into the application in front and puts the
        // earlier clipboard back (TextInserter::insert, restoring); resumes on the GUI thread
        // once the paste was sent, or could not be, with how it went.
        std::function<QCoro::Task<TextInsertion>(QString text)> insertText;
        // Where the editor's empty document is made; the system's temporary folder when empty.
        std::filesystem::path temporaryFolder;
        Sleep sleep;
    };

    // How the insertion into another application went.
    struct Insertion
    {
        enum class Outcome {
            readBack, // pasted into the editor's own document and read back: `text`
            declined, // the clipboard could not be kept: nothing was taken or pasted; why
            failed,   // nothing was pasted: why
        };
        Outcome outcome = Outcome::failed;
        QString text;
        // Whether the earlier clipboard was put back whole (TextInsertion::clipboardKept).
        bool clipboardKept = true;
    };

    // What the spoken dictation loop drives.
    struct ListeningDevices
    {
        // A new dictation engine of the kind dictation uses.
        std::function<std::shared_ptr<DictationEngine>()> makeEngine;
        std::shared_ptr<Speaker> speaker;
        Sleep sleep;
    };

    // What the checks drive beside the engine and the model. Each must outlive the run.
    struct Devices
    {
        // The privacy grants asked before the screen, insertion and dictation checks.
        PrivacyGrants *grants = nullptr;
        // A picture of the display under the pointer (ScreenCapture::captureScreenUnderCursor).
        std::function<QCoro::Task<ScreenSnapshot>()> capture;
        // The companion that points, and its panel's frame in global points (y up).
        CompanionMotion *companion = nullptr;
        std::function<Rect()> companionFrame;
        // The insertion into another application, and the spoken dictation loop.
        std::function<QCoro::Task<Insertion>(QString marker)> insertIntoEditor;
        std::function<QCoro::Task<QString>()> listen;
        // The catalogue's rows for a sandbox folder (TaskCatalog::all).
        std::function<std::vector<CatalogTask>(const std::string &sandbox)> catalogue;
        // Removes what live checks that were killed left of the devices' (the speech's sound
        // files), run on a worker as the check starts; may be empty.
        std::function<void()> removeLeftovers;
        Sleep sleep;
    };

    // This desktop's: the program's grants and screen capture, `pointer` (which must outlive the
    // run), the desktop's editor, speech and dictation, the built-in catalogue and timers.
    static Devices desktopDevices(PointerController &pointer);
    // The desktop entry ExternalEditor::kDefaultDesktopID, started as an instance of its own
    // (with ExternalEditor::kDefaultOwnInstanceOption) and read over AT-SPI; the desktop's
    // clipboard; the application's text insertion; timers.
    static EditorDevices desktopEditor(std::string desktopID = ExternalEditor::kDefaultDesktopID);
    // The dictation engine dictation uses, festival's speech, timers.
    static ListeningDevices desktopListening();

    // Runs the eight steps in order, recording every outcome in the report at `out` (see the
    // .cpp file for each step). Returns once the closing "done" item is written; never throws
    // for a failed check, which becomes a "fail" item. Unwinds with OwnerGone when the model goes
    // while a worker runs.
    static QCoro::Task<> run(std::shared_ptr<OndrixEngine> engine, AppModel &model,
                             std::filesystem::path out, Devices devices);

    // Looks first whether the clipboard may be taken (see borrowClipboard): declined, with why,
    // when it may not. Then opens a new empty document ("ondrix-insert-<UUID>.txt" in the
    // temporary folder) in an instance of the editor of its own, brings that instance's window
    // to the front, and, only while it is the active window, pastes `text` into it, the earlier
    // clipboard put back afterwards (an empty one emptied again), and reads back the text of its
    // focused element (empty when it cannot be read). Fails, with why and without pasting, when the
    // editor is missing, shows no window of its own, or its window is not in front. Closes the
    // instance by its process without saving, and removes the file. Never throws.
    static QCoro::Task<Insertion> insertIntoTextEdit(QString text, EditorDevices devices);

    // Starts a dictation engine for US English, has the speaker say kSpokenSentence, waits
    // 1.5 seconds and stops the engine: its final transcript, else the last text it reported
    // (possibly empty). When the engine cannot start: kErrorPrefix followed by why. A speaker
    // that cannot speak is passed over. Never throws.
    static QCoro::Task<QString> micLoopback(ListeningDevices devices);

    // "{W}×{H} px, {K} KB": the picture's pixel size and its Base64 length in KiB, whole
    // numbers (fractions and remainders dropped).
    static std::string captureDetail(const ScreenSnapshot &snapshot);
    // Whether the companion's panel (global points) stands beside `target`: its orb, 20 points
    // inside the left or the right edge, less than 60 points from the target's x.
    static bool pointingLanded(const Rect &panel, Point target);
    // "{p}/{n} passed; failed: {F}; skipped: {S}" of the catalogue's results.
    static std::string catalogueDetail(const std::vector<TaskResult> &results);
    // The dictation check's verdict on a heard text: "pass" when it holds "dictation" or
    // "ondrix" in any case, unless it is the engine's error; else "fail".
    static std::string dictationStatus(const QString &heard);
};

} // namespace ondrix
