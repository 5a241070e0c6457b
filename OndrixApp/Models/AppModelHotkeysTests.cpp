// The model's global shortcuts and computer control offscreen: shortcuts on a grabber that refuses
// what the test says, computer actions from a real controller over a still desktop, and a desktop
// key monitor the test presses keys on.

#include "OndrixApp/Models/AppModel.h"
#include "OndrixApp/Models/Chat/ChatModel.h"
#include "OndrixApp/Models/Companion/CompanionState.h"
#include "OndrixApp/Services/AppEvents.h"
#include "OndrixApp/Services/ScreenFrames.h"
#include "OndrixApp/Views/Chat/AskPanel.h"
#include "OndrixApp/Views/Companion/PointerController.h"
#include "tests/support/AppModelHarness.h"
#include "tests/support/ReplyStream.h"

#include <gtest/gtest.h>
#include <thread>

using namespace ondrix;
using test::AppModelHarness;
using test::serveUntilReached;

namespace {

constexpr uint16_t kEscape = 53;

// One display of 800 × 600 points whose pixels are points, the pointer in its corner.
class StillDesktop final : public ScreenCapturer, public InputSynthesizer
{
public:
    bool canSee() override { return true; }
    std::vector<DisplayInfo> displays() override { return {{1, {{0, 0}, {800, 600}}, 800}}; }
    uint64_t layoutGeneration() override { return 0; }
    RGBImage capture(uint32_t, Rect) override { throw Error("No pictures here."); }

    bool canControl() override { return true; }
    std::optional<Point> pointerLocation() override { return Point{0, 0}; }
    void post(const InputEvent &) override {}
};

std::shared_ptr<ComputerController> attachController(AppModelHarness &h)
{
    auto desktop = std::make_shared<StillDesktop>();
    auto controller = std::make_shared<ComputerController>(
        desktop, desktop, [](double, std::stop_token) { /* no waits */ });
    h.model->attach(SystemTools::Installed{nullptr, controller});
    return controller;
}

// Runs `action` on a worker, as the agent's tools do.
void onWorker(const std::function<void()> &action)
{
    std::thread(action).join();
}

} // namespace

TEST(AppModelHotkeys, TheWarningNamesEveryRefusedShortcutUntilAllAreRegistered)
{
    AppModelHarness h;
    h.grabber->refused = {HotkeySpec::dictate, HotkeySpec::lookAtScreen};
    h.model->registerHotkeys();
    EXPECT_EQ(h.grabber->grabs, (std::vector<HotkeySpec>{HotkeySpec::ask, HotkeySpec::dictate,
                                                         HotkeySpec::lookAtScreen}));
    EXPECT_EQ(h.model->hotkeyWarning(), "These shortcuts are used by another app: Ctrl+Alt+Space, "
                                        "Alt+Shift+Space. Pick different ones in Settings.");

    // The settings window's recorder asks for a new registration; now all three are free.
    h.grabber->refused.clear();
    emit AppEvents::shared()->ondrixReregisterHotkeys();
    EXPECT_EQ(h.grabber->grabs.size(), 6u);
    EXPECT_EQ(h.model->hotkeyWarning(), std::nullopt);
}

TEST(AppModelHotkeys, KeysStoredForTwoActionsGoToTheFirstAndTheWarningNamesBoth)
{
    AppModelHarness::Options options;
    options.settings.askHotkey = HotkeySpec::lookAtScreen;
    AppModelHarness h(options);
    h.model->registerHotkeys();
    // The look's combination is grabbed once, for Ask; nothing blames another program.
    EXPECT_EQ(h.grabber->grabs,
              (std::vector<HotkeySpec>{HotkeySpec::lookAtScreen, HotkeySpec::dictate}));
    EXPECT_EQ(h.model->hotkeyWarning(),
              "Alt+Shift+Space is the shortcut of both \u201cAsk Ondrix\u201d and \u201cLook at "
              "my screen\u201d: only \u201cAsk Ondrix\u201d works with it. Pick different ones "
              "in Settings.");
}

TEST(AppModelHotkeys, EachShortcutRunsItsCommand)
{
    AppModelHarness h;
    h.model->start();

    // Look: the panel with the screenshot armed.
    ASSERT_TRUE(h.grabber->press(HotkeySpec::lookAtScreen));
    ASSERT_TRUE(h.waitFor([&] { return h.views->askPanel().isVisible(); }));
    EXPECT_TRUE(h.model->chat().attachScreen());

    // Ask: the panel, visible and active, goes away.
    h.views->askPanel().activateWindow();
    ASSERT_TRUE(h.grabber->press(HotkeySpec::ask));
    ASSERT_TRUE(h.waitFor([&] { return !h.views->askPanel().isVisible(); }));

    // Dictate: into the front application, which counts as the guide's dictation step.
    ASSERT_TRUE(h.grabber->press(HotkeySpec::dictate));
    ASSERT_TRUE(h.waitFor([&] { return h.model->dictation().isActive(); }));
    EXPECT_TRUE(
        h.waitFor([&] { return h.model->settings().completedGuideSteps.contains("dictate"); }));
}

TEST(AppModelHotkeys, OnlyAChangedShortcutRegistersThemAgain)
{
    AppModelHarness h;
    h.model->start();
    ASSERT_EQ(h.grabber->grabs.size(), 3u);

    ASSERT_TRUE(h.update([](AppSettings &s) { s.followCursor = !s.followCursor; }));
    ASSERT_TRUE(h.update([](AppSettings &s) { s.askHotkey = HotkeySpec::ask; }));
    EXPECT_EQ(h.grabber->grabs.size(), 3u);

    const HotkeySpec changed{HotkeySpec::lookAtScreen.keyCode, HotkeySpec::kCommand};
    ASSERT_TRUE(h.update([&](AppSettings &s) { s.lookHotkey = changed; }));
    ASSERT_EQ(h.grabber->grabs.size(), 6u);
    EXPECT_EQ(h.grabber->grabs.back(), changed);
}

TEST(AppModelComputerControl, ActionsShowOnTheCompanionAndHideThePanel)
{
    AppModelHarness h;
    const std::shared_ptr<ComputerController> controller = attachController(h);
    h.views->askPanel().show();

    onWorker([&] { controller->key("a", 1, {}); });
    ASSERT_TRUE(h.waitFor([&] { return h.model->isControllingComputer(); }));
    EXPECT_EQ(h.model->companion().mode(), CompanionMode::working(QStringLiteral("Pressing keys")));
    EXPECT_EQ(h.model->companion().bubble(), QStringLiteral("Pressing keys… (Esc to stop)"));
    EXPECT_FALSE(h.views->askPanel().isVisible());
    EXPECT_TRUE(h.keys->running());
    h.time.advance(AppModel::kComputerActionSeconds);
    EXPECT_EQ(h.model->companion().mode(), CompanionMode::idle());
    EXPECT_EQ(h.model->companion().bubble(), QString());

    // A click points at its spot, measured from the bottom of the first screen. Further actions
    // keep the one monitor.
    onWorker([&] {
        controller->click(JSONValue::object({{"coordinate", JSONValue::array({100, 150})}}),
                          ComputerController::MouseButton::left, 1, {});
    });
    ASSERT_TRUE(h.waitFor([&] { return h.views->pointer().target().has_value(); }));
    EXPECT_EQ(h.views->pointer().target(), (Point{100, primaryScreenGeometry().height() - 150}));
    EXPECT_EQ(h.model->companion().bubble(), QStringLiteral("Clicking… (Esc to stop)"));
    EXPECT_EQ(h.keys->starts, 1);
}

TEST(AppModelComputerControl, TheUsersEscapeStopsOnceTheAgentsOwnDoesNot)
{
    AppModelHarness h;
    const std::shared_ptr<ComputerController> controller = attachController(h);
    onWorker([&] { controller->key("a", 1, {}); });
    ASSERT_TRUE(h.waitFor([&] { return h.model->isControllingComputer(); }));
    h.time.advance(AppModel::kComputerActionSeconds);

    // The agent's own press, noted by the controller as it posts it.
    onWorker([&] {
        controller->ownEvents()->note(kEscape, true);
        h.keys->press(kEscape);
    });
    QCoreApplication::processEvents();
    EXPECT_TRUE(h.model->isControllingComputer());
    EXPECT_EQ(h.model->companion().bubble(), QString());

    // The user's.
    onWorker([&] { h.keys->press(kEscape); });
    ASSERT_TRUE(h.waitFor([&] { return !h.model->isControllingComputer(); }));
    EXPECT_EQ(h.model->companion().mode(), CompanionMode::idle());
    EXPECT_EQ(h.model->companion().bubble(), QStringLiteral("Stopped"));
    EXPECT_FALSE(h.keys->running());
    EXPECT_EQ(h.keys->stops, 1);
    h.time.advance(AppModel::kStoppedSeconds);
    EXPECT_EQ(h.model->companion().bubble(), QString());

    // A second Escape reaches no monitor.
    EXPECT_FALSE(h.keys->press(kEscape));
    QCoreApplication::processEvents();
    EXPECT_EQ(h.model->companion().bubble(), QString());
}

TEST(AppModelComputerControl, ARunThatEndsRemovesTheMonitor)
{
    AppModelHarness h;
    const std::shared_ptr<ComputerController> controller = attachController(h);
    auto rest = std::make_shared<test::Pause>();
    h.modelServer.enqueue(test::ReplyStream().text("Done.").heldAt(rest, 0));

    h.model->chat().send(QStringLiteral("Type something"));
    ASSERT_TRUE(serveUntilReached(*rest));
    onWorker([&] { controller->type("hello", {}); });
    ASSERT_TRUE(h.waitFor([&] { return h.model->isControllingComputer(); }));
    EXPECT_TRUE(h.keys->running());

    rest->release();
    ASSERT_TRUE(h.waitFor([&] { return !h.model->isControllingComputer(); }));
    EXPECT_FALSE(h.keys->running());
    EXPECT_FALSE(h.model->chat().isRunning());
}
