// Dictation on a private desktop (scripts/with-desktop with its sound server): what paplay plays
// to the null sink is what the microphone hears, the text goes into a real application or onto
// the real clipboard, Escape comes from xdotool, and the companion is the real one. The
// recognizer listens for a few phrases only, so the words are exact.

#include "OndrixApp/Models/Companion/CompanionState.h"
#include "OndrixApp/Models/Dictation/AnalyzerDictationEngine.h"
#include "OndrixApp/Models/Dictation/DictationController.h"
#include "OndrixApp/Services/EventLog.h"
#include "OndrixApp/Services/GuiTime.h"
#include "OndrixApp/Views/Companion/CompanionPanel.h"
#include "OndrixApp/Views/Companion/PointerController.h"
#include "OndrixCore/Foundation/URLSessionTransport.h"
#include "OndrixCore/OndrixEngine.h"
#include "OndrixCore/Storage/InMemorySecretStore.h"
#include "Platform/Speech/PocketSphinxModels.h"
#include "Platform/Speech/PulseAudioInput.h"
#include "tests/support/FakeTools.h"
#include "tests/support/Programs.h"
#include "tests/support/QtTestEnvironment.h"
#include "tests/support/TempDir.h"

// GoogleTest and Qt before Xlib: Xlib defines macros (None, Bool, Status) that clash with them.
// clang-format off
#include <gtest/gtest.h>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QPushButton>
#include <QRect>
#include "tests/support/ClipboardServing.h" // Xlib
#include <X11/Xlib.h>
// clang-format on

#include <atomic>
#include <filesystem>
#include <latch>
#include <mutex>

using namespace ondrix;
using ondrix::test::ContentRequests;
using ondrix::test::copyPicture;
using ondrix::test::runServing;

namespace {

using Target = DictationController::Target;

constexpr const char *kGrammar = "#JSGF V1.0;\n"
                                 "grammar phrases;\n"
                                 "public <phrase> = hello world | open the calendar;\n";

void wakeGui()
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
}

std::string sourceOutputs()
{
    return test::runProgram({"pactl", "list", "short", "source-outputs"}).output;
}

// The sound server's microphone, with a note of whether it is open; every change wakes the GUI
// thread's loop so a test can wait for it there.
class WatchedMicrophone final : public AudioInput
{
public:
    double sampleRate() override { return m_input.sampleRate(); }
    void installTap(std::size_t frames, AudioFormat format, Tap tap) override
    {
        m_input.installTap(frames, format, std::move(tap));
    }
    void removeTap() override { m_input.removeTap(); }
    void start() override
    {
        m_input.start();
        ++opened;
        isOpen = true;
        wakeGui();
    }
    void stop() override
    {
        m_input.stop();
        isOpen = false;
        wakeGui();
    }

    std::atomic<int> opened = 0;
    std::atomic<bool> isOpen = false;

private:
    PulseAudioInput m_input;
};

// The installed models under the phrase grammar; loading can be held up by the test.
class PhraseModels final : public SpeechModels
{
public:
    std::optional<std::string> supportedLocale(const std::string &locale) override
    {
        return m_models.supportedLocale(locale);
    }
    std::string systemLocale() override { return m_models.systemLocale(); }
    std::shared_ptr<SpeechRecognizer> load(const std::string &locale) override
    {
        if (hold) {
            loading = true;
            wakeGui();
            release.wait();
        }
        return m_models.load(locale);
    }

    // Lets the held load go on; once only.
    void letGo()
    {
        std::call_once(m_letGo, [this] { release.count_down(); });
    }

    bool hold = false;
    std::atomic<bool> loading = false;

private:
    std::latch release{1};
    std::once_flag m_letGo;
    PocketSphinxModels m_models{PocketSphinxModels::kDefaultFolder, std::string(kGrammar)};
};

// The controller with the desktop's own dependencies (microphone check, paste, the XInput 2
// Escape monitor) and an analyzer engine on the sound server's microphone.
class Rig
{
public:
    explicit Rig(DictationInsertMode insertMode = DictationInsertMode::paste)
        : engine(std::make_shared<OndrixEngine>(AppPaths(), std::make_shared<InMemorySecretStore>(),
                                                std::nullopt,
                                                std::make_shared<URLSessionTransport>(),
                                                std::make_shared<test::RecordingApprover>(false)))
    {
        engine->settings()->update([&](AppSettings &settings) {
            settings.dictationLocale = "en_US";
            settings.dictationInsertMode = insertMode;
            settings.dictationCleanup = false;
        });
        DictationController::Dependencies dependencies =
            DictationController::Dependencies::system();
        dependencies.makeEngine = [this]() -> std::shared_ptr<DictationEngine> {
            DictationServices services = DictationServices::system();
            services.models = models;
            services.microphone = microphone;
            return AnalyzerDictationEngine::create(std::move(services));
        };
        controller = std::make_unique<DictationController>(companion, engine, dependencies);
    }

    ~Rig() { controller.reset(); }

    // Starts a dictation and waits until the microphone is open.
    void listen(Target target = Target::frontmostApp)
    {
        controller->toggle(target);
        ASSERT_TRUE(qttest::processEventsUntil([&] { return microphone->isOpen.load(); }));
        ASSERT_TRUE(controller->isActive());
    }

    // Plays `speech` to the microphone and waits until its words are settled.
    void hear(const std::string &speech, const QString &words)
    {
        test::BackgroundProgram player({"paplay", speech});
        ASSERT_TRUE(player.started());
        ASSERT_TRUE(qttest::processEventsUntil([&] { return controller->liveText() == words; }))
            << controller->liveText().toStdString();
        EXPECT_EQ(player.wait(), 0);
    }

    test::TempDir dir;
    test::ScopedEnv dataDir{"ONDRIX_DATA_DIR", dir.path().c_str()};
    test::ScopedEnv noKeychain{"ONDRIX_NO_KEYCHAIN", "1"};
    std::shared_ptr<OndrixEngine> engine;
    QtGuiTime time;
    CompanionState companion{time};
    PointerController pointer{companion, time};
    std::shared_ptr<PhraseModels> models = std::make_shared<PhraseModels>();
    std::shared_ptr<WatchedMicrophone> microphone = std::make_shared<WatchedMicrophone>();
    std::unique_ptr<DictationController> controller;
};

class DictationControllerDesktop : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_NE(std::getenv("PULSE_SERVER"), nullptr) << "run under scripts/with-desktop --pulse";
        s_speech = (s_folder->path() / "hello.wav").string();
        ASSERT_EQ(test::runProgram({"text2wave", "-o", s_speech}, "hello world").status, 0);
    }

    void SetUp() override
    {
        display = XOpenDisplay(nullptr);
        ASSERT_TRUE(display);
        // Somebody else's text on the clipboard.
        ASSERT_EQ(runServing(QStringLiteral("sh"),
                             {QStringLiteral("-c"),
                              QStringLiteral("printf before | xclip -selection clipboard -i")})
                      .exitCode,
                  0);
    }
    void TearDown() override
    {
        if (display)
            XCloseDisplay(display);
    }

    // Opens a zenity entry and gives it the focus, as the app the user dictates into.
    void openEntry(QProcess &entry)
    {
        entry.start(QStringLiteral("zenity"),
                    {QStringLiteral("--entry"), QStringLiteral("--title=OndrixDictationTarget"),
                     QStringLiteral("--text=Dictate here")});
        ASSERT_EQ(runServing(QStringLiteral("xdotool"),
                             {QStringLiteral("search"), QStringLiteral("--sync"),
                              QStringLiteral("--name"), QStringLiteral("^OndrixDictationTarget$"),
                              QStringLiteral("windowactivate"), QStringLiteral("--sync")})
                      .exitCode,
                  0);
    }

    static QString clipboardText()
    {
        return QString::fromUtf8(
            runServing(QStringLiteral("xclip"), {QStringLiteral("-selection"),
                                                 QStringLiteral("clipboard"), QStringLiteral("-o")})
                .output);
    }

    static inline std::unique_ptr<test::TempDir> s_folder = std::make_unique<test::TempDir>();
    static inline std::string s_speech;
    Display *display = nullptr;
};

// Where `window` is on the root window, as another client sees it.
QRect frameOnScreen(Display *display, Window window)
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable)
        return {};
    int x = 0;
    int y = 0;
    Window child = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    return QRect(x, y, attributes.width, attributes.height);
}

} // namespace

TEST_F(DictationControllerDesktop, SpokenWordsArePastedIntoTheFrontApp)
{
    Rig rig;
    QProcess entry;
    openEntry(entry);
    rig.listen();
    rig.hear(s_speech, QStringLiteral("hello world"));

    ContentRequests requests(display);
    rig.controller->toggle(Target::frontmostApp);
    ASSERT_TRUE(qttest::processEventsUntil(
        [&] { return !rig.companion.canCancelDictation() && requests.served > 0; }));
    EXPECT_EQ(rig.companion.bubble(), QStringLiteral("Inserted 2 words"));
    EXPECT_EQ(sourceOutputs(), "");

    QGuiApplication::sync();
    runServing(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
    ASSERT_TRUE(qttest::processEventsUntil([&] { return entry.state() == QProcess::NotRunning; }));
    EXPECT_EQ(entry.exitCode(), 0);
    EXPECT_EQ(QString::fromUtf8(entry.readAllStandardOutput()), QStringLiteral("hello world\n"));
}

TEST_F(DictationControllerDesktop, AJpegAloneOnTheClipboardIsReportedLost)
{
    const std::filesystem::path photo = s_folder->path() / "photo.jpg";
    test::TempDir logFolder;
    const std::filesystem::path log = logFolder / "events.log";
    test::ScopedEnv variable(EventLog::kVariable, log.c_str());

    Rig rig;
    rig.listen();
    rig.hear(s_speech, QStringLiteral("hello world"));
    // The photo goes on the clipboard last, past any restore an earlier insertion left behind.
    ASSERT_NO_FATAL_FAILURE(copyPicture(QString::fromStdString(photo.string()), "JPEG",
                                        QColor(30, 120, 200), QStringLiteral("image/jpeg")));
    rig.controller->toggle(Target::frontmostApp);
    // Dictation's paste reads the clipboard first, as the panel's does, and says what it lost.
    const std::string lost = " insert clipboardKept=false leftOut=image/jpeg\n";
    ASSERT_TRUE(qttest::processEventsUntil([&] {
        return std::filesystem::exists(log) && test::readFile(log).ends_with(lost);
    })) << (std::filesystem::exists(log) ? test::readFile(log) : std::string());
}

TEST_F(DictationControllerDesktop, InClipboardModeTheWordsAreOnTheClipboard)
{
    Rig rig(DictationInsertMode::clipboardOnly);
    rig.listen();
    rig.hear(s_speech, QStringLiteral("hello world"));
    rig.controller->toggle(Target::frontmostApp);
    ASSERT_TRUE(qttest::processEventsUntil([&] { return !rig.companion.canCancelDictation(); }));
    EXPECT_EQ(rig.companion.bubble(), QStringLiteral("Copied to clipboard"));
    EXPECT_EQ(clipboardText(), QStringLiteral("hello world"));
}

TEST_F(DictationControllerDesktop, EscapeInAnotherAppDiscardsTheDictation)
{
    Rig rig;
    QProcess entry;
    openEntry(entry);
    rig.listen();
    {
        test::BackgroundProgram player({"paplay", s_speech});
        ASSERT_TRUE(player.started());
        ASSERT_TRUE(
            qttest::processEventsUntil([&] { return !rig.controller->liveText().isEmpty(); }));
        // The key goes to the entry, which has the focus; only the desktop-wide monitor sees it.
        runServing(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
        ASSERT_TRUE(
            qttest::processEventsUntil([&] { return !rig.companion.canCancelDictation(); }));
        EXPECT_EQ(player.wait(), 0);
    }
    EXPECT_EQ(rig.companion.mode(), CompanionMode::idle());
    EXPECT_EQ(rig.companion.bubble(), QString());
    EXPECT_FALSE(rig.controller->isActive());
    EXPECT_EQ(rig.controller->liveText(), QString());
    EXPECT_FALSE(rig.microphone->isOpen);
    EXPECT_EQ(sourceOutputs(), "");
    EXPECT_EQ(clipboardText(), QStringLiteral("before"));
    ASSERT_TRUE(qttest::processEventsUntil([&] { return entry.state() == QProcess::NotRunning; }));
}

TEST_F(DictationControllerDesktop, ParkedAtTheTopTheCompanionOffersCancelThatDiscards)
{
    Rig rig;
    rig.pointer.start();
    rig.listen();
    const Window panel = Window(rig.pointer.panel().winId());
    ASSERT_TRUE(qttest::processEventsUntil(
        [&] { return frameOnScreen(display, panel) == QRect(780, 16, 360, 150); }));
    QPushButton *cancel = nullptr;
    ASSERT_TRUE(qttest::processEventsUntil([&] {
        cancel = rig.pointer.panel().findChild<QPushButton *>();
        return cancel && cancel->isVisible();
    }));
    EXPECT_EQ(cancel->text(), QString::fromUtf8("Cancel · Esc"));
    EXPECT_EQ(rig.companion.bubble(),
              QString::fromUtf8("Listening… press the dictation shortcut again to finish"));
    const QImage grab = rig.pointer.panel().grab().toImage();
    grab.save(qttest::outputPath(QStringLiteral("dictation-parked.png")));
    EXPECT_EQ(grab.size() / grab.devicePixelRatio(), QSize(360, 150));

    const QPoint centre = cancel->mapToGlobal(cancel->rect().center());
    runServing(QStringLiteral("xdotool"),
               {QStringLiteral("mousemove"), QString::number(centre.x()),
                QString::number(centre.y()), QStringLiteral("click"), QStringLiteral("1")});
    ASSERT_TRUE(qttest::processEventsUntil([&] { return !rig.companion.canCancelDictation(); }));
    EXPECT_FALSE(rig.microphone->isOpen);
    EXPECT_EQ(rig.companion.bubble(), QString());
    EXPECT_EQ(sourceOutputs(), "");
}

TEST_F(DictationControllerDesktop, ASecondPressWhileTheModelLoadsLeavesNoMicrophoneOpen)
{
    Rig rig;
    rig.models->hold = true;
    // Whatever happens, the loading thread is not left waiting.
    struct LetGo
    {
        PhraseModels &models;
        ~LetGo() { models.letGo(); }
    } letGo{*rig.models};
    rig.controller->toggle(Target::frontmostApp);
    // The microphone's answer comes first, on the GUI thread's loop.
    ASSERT_TRUE(qttest::processEventsUntil([&] { return rig.models->loading.load(); }));
    rig.controller->toggle(Target::frontmostApp);
    ASSERT_TRUE(qttest::processEventsUntil([&] { return !rig.companion.canCancelDictation(); }));
    rig.models->letGo();
    ASSERT_TRUE(qttest::processEventsUntil(
        [&] { return rig.microphone->opened > 0 && !rig.microphone->isOpen; }));
    EXPECT_EQ(sourceOutputs(), "");
    EXPECT_FALSE(rig.controller->isActive());
}
