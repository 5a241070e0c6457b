// The companion's motion on a scripted desktop in virtual time: the pointer and the screens are
// what the test says, time moves when the test moves it, and every tick is run by hand. Pointer
// motion is reported when the test says so.

#include "OndrixApp/Models/Companion/CompanionState.h"
#include "OndrixApp/Services/ScreenFrames.h"
#include "OndrixApp/Views/Companion/CompanionPanel.h"
#include "OndrixApp/Views/Companion/HighlightView.h"
#include "OndrixApp/Views/Companion/PointerController.h"
#include "tests/support/GeometryPrinting.h"
#include "tests/support/QtTestEnvironment.h"
#include "tests/support/VirtualGuiTime.h"

#include <QCoreApplication>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace ondrix;

namespace {

constexpr double kTick = 1.0 / 60;

class ScriptedDesktop final : public CompanionDesktop
{
public:
    Point mouseLocation() override { return mouse; }
    std::vector<CompanionScreen> screens() override { return screenList; }

    Point mouse;
    std::vector<CompanionScreen> screenList;
};

// Reports motion when the test says the pointer moved.
class ScriptedMotion final : public PointerMotionMonitor
{
public:
    bool start(Handler handler) override
    {
        m_handler = std::move(handler);
        return true;
    }
    void stop() override
    {
        m_handler = {};
        m_paused = false;
    }
    void setPaused(bool paused) override { m_paused = m_handler && paused; }

    bool watching() const { return static_cast<bool>(m_handler); }
    bool paused() const { return m_paused; }

    // As the monitor's thread would: the handler, then the posts it made are delivered. A paused
    // monitor is sent no motion.
    void report()
    {
        if (m_handler && !m_paused)
            m_handler();
        QCoreApplication::sendPostedEvents();
    }

private:
    Handler m_handler;
    bool m_paused = false;
};

// Records the moves of windows asked of the window system.
class ScriptedMover final : public FloatingWindowMover
{
public:
    bool declareFrameless(WindowID window) override
    {
        frameless.push_back(window);
        return true;
    }
    bool moveAbove(WindowID window, int x, int y) override
    {
        moves.push_back({window, QPoint(x, y), unheard != window});
        return true;
    }
    bool setToolkitHears(WindowID window, bool hears) override
    {
        if (hears && unheard == window)
            unheard = 0;
        else if (!hears)
            unheard = window;
        return true;
    }
    // The scripted desktop's pointer is the one the test moves.
    std::optional<std::pair<int, int>> pointer() override { return std::nullopt; }

    std::vector<WindowID> frameless;
    // Each move, and whether Qt heard of it.
    struct Move
    {
        WindowID window;
        QPoint to;
        bool heard;
        friend bool operator==(const Move &, const Move &) = default;
    };
    std::vector<Move> moves;
    WindowID unheard = 0; // the window Qt does not hear of now
};

CompanionScreen mainScreen(Rect frame, Rect visibleFrame)
{
    return {frame, visibleFrame, true};
}

const Rect kLaptop(0, 0, 1440, 900);
const Rect kLaptopVisible(0, 0, 1440, 875); // below a 25-point menu bar

// One companion on a scripted desktop. The pointer starts where the test says, so that is where
// the companion starts too.
struct Companion
{
    explicit Companion(Point mouse,
                       std::vector<CompanionScreen> screens = {mainScreen(kLaptop, kLaptopVisible)},
                       bool watchesMotion = false, bool movesNatively = false)
    {
        auto scripted = std::make_unique<ScriptedDesktop>();
        desktop = scripted.get();
        desktop->mouse = mouse;
        desktop->screenList = std::move(screens);
        std::unique_ptr<ScriptedMotion> scriptedMotion;
        if (watchesMotion) {
            scriptedMotion = std::make_unique<ScriptedMotion>();
            motion = scriptedMotion.get();
        }
        std::unique_ptr<ScriptedMover> scriptedMover;
        if (movesNatively) {
            scriptedMover = std::make_unique<ScriptedMover>();
            mover = scriptedMover.get();
        }
        controller = std::make_unique<PointerController>(state, time, std::move(scripted), nullptr,
                                                         std::move(scriptedMotion),
                                                         std::move(scriptedMover));
    }

    // Started, with its motion watched: it ticks only while something moves.
    static std::unique_ptr<Companion> started(Point mouse)
    {
        auto companion = std::make_unique<Companion>(
            mouse, std::vector{mainScreen(kLaptop, kLaptopVisible)}, true);
        companion->controller->start();
        return companion;
    }

    // Runs the frames the timer would, until the companion rests; false if it never does.
    bool tickUntilResting()
    {
        for (int i = 0; i < 600 && controller->isTicking(); ++i)
            tick();
        return !controller->isTicking();
    }

    void tick(double seconds = kTick)
    {
        time.advance(seconds);
        controller->tick();
    }

    // The panel's frame as set on the window, back in global points.
    Rect panelFrame() const
    {
        return globalRectFromQt(controller->panel().geometry(), primaryScreenGeometry());
    }

    struct Overlay
    {
        Rect frame;
        bool isRing;
    };

    std::vector<Overlay> overlays() const
    {
        std::vector<Overlay> result;
        for (QWidget *window : controller->overlays()) {
            const auto *view = window->findChild<HighlightView *>();
            result.push_back({globalRectFromQt(window->geometry(), primaryScreenGeometry()),
                              view && view->isRing()});
        }
        return result;
    }

    bool clickThrough() const
    {
        return controller->panel().windowHandle()->flags().testFlag(Qt::WindowTransparentForInput);
    }

    test::VirtualGuiTime time;
    CompanionState state{time};
    ScriptedDesktop *desktop = nullptr; // owned by the controller
    ScriptedMotion *motion = nullptr;   // owned by the controller; null unless watched
    ScriptedMover *mover = nullptr;     // owned by the controller; null unless it moves natively
    std::unique_ptr<PointerController> controller;
};

// One step of the glide: `k` of the way from `from` to `goal`.
Point glide(Point from, Point goal, double k)
{
    return {from.x + (goal.x - from.x) * k, from.y + (goal.y - from.y) * k};
}

// The panel with the orb's centre on `orb` and the bubble on the right.
Rect panelAround(Point orb)
{
    return Rect(orb.x - 20, orb.y - 130, 360, 150);
}

} // namespace

TEST(PointerController, FollowsATargetUntilItsDeadlineAndDropsItOnTheNextTick)
{
    Companion companion({200, 300});
    const Point beside{216, 278}; // right of and below the pointer
    const double start = companion.time.now();
    companion.controller->point({500, 400}, "Here", 2);

    companion.time.advanceTo(start + 2);
    Point before = companion.controller->position();
    companion.controller->tick();
    EXPECT_EQ(companion.controller->target(), (Point{500, 400}));
    EXPECT_EQ(companion.controller->position(), glide(before, {500, 400}, 0.12));

    before = companion.controller->position();
    companion.tick();
    EXPECT_EQ(companion.controller->target(), std::nullopt);
    EXPECT_EQ(companion.controller->position(), glide(before, beside, 0.28));
}

TEST(PointerController, PointingAndHighlightingSetTheTargetAndOpenTheirOverlay)
{
    struct Case
    {
        const char *name;
        bool isRing;
        Point at;
        Rect area;
        Point target;
        Rect overlay;
    };
    const Case cases[] = {
        {"highlight", false, {}, {100, 100, 200, 50}, {304, 150}, {94, 94, 212, 62}},
        {"point", true, {500, 400}, {}, {500, 400}, {472, 372, 56, 56}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Companion companion({700, 700});
        if (c.isRing)
            companion.controller->point(c.at, "Look here", 3);
        else
            companion.controller->highlight(c.area, "This one", 3);
        EXPECT_EQ(companion.controller->target(), c.target);
        EXPECT_EQ(companion.state.mode(), CompanionMode::pointing());
        const auto overlays = companion.overlays();
        ASSERT_EQ(overlays.size(), 1u);
        EXPECT_EQ(overlays[0].frame, c.overlay);
        EXPECT_EQ(overlays[0].isRing, c.isRing);

        // The companion glides there and puts its orb's centre on the target.
        for (int i = 0; i < 150; ++i)
            companion.tick();
        EXPECT_EQ(companion.panelFrame(), Rect(c.target.x - 20, c.target.y - 130, 360, 150));
    }
}

TEST(PointerController, ASecondPointReplacesTheFirstWhileEachOverlayKeepsItsOwnTime)
{
    Companion companion({700, 700});
    const double start = companion.time.now();
    companion.controller->point({500, 400}, "First", 2);
    companion.time.advanceTo(start + 1);
    companion.controller->point({900, 300}, "Second", 3);
    EXPECT_EQ(companion.state.bubble(), "Second");

    // The first reset and the first deadline are gone; the first ring is not.
    companion.time.advanceTo(start + 1.9);
    ASSERT_EQ(companion.overlays().size(), 2u);
    companion.time.advanceTo(start + 2.5);
    companion.controller->tick();
    EXPECT_EQ(companion.state.mode(), CompanionMode::pointing());
    EXPECT_EQ(companion.state.bubble(), "Second");
    EXPECT_EQ(companion.controller->target(), (Point{900, 300}));
    ASSERT_EQ(companion.overlays().size(), 1u);
    EXPECT_EQ(companion.overlays()[0].frame, Rect(872, 272, 56, 56));

    companion.time.advanceTo(start + 4);
    EXPECT_TRUE(companion.overlays().empty());
    EXPECT_EQ(companion.state.mode(), CompanionMode::idle());
    EXPECT_EQ(companion.state.bubble(), "");
    companion.tick();
    EXPECT_EQ(companion.controller->target(), std::nullopt);
}

TEST(PointerController, WithFollowingOffOnlyAnIdleCompanionWithoutATargetStaysPut)
{
    struct Case
    {
        const char *name;
        CompanionMode mode;
        bool withTarget;
        bool moves;
    };
    const Case cases[] = {
        {"idle", CompanionMode::idle(), false, false},
        {"thinking", CompanionMode::thinking(), false, true},
        {"working", CompanionMode::working("Clicking Send"), false, true},
        {"done", CompanionMode::done(), false, true},
        {"idle with a target", CompanionMode::idle(), true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Companion companion({400, 400});
        companion.controller->setFollowCursor(false);
        companion.desktop->mouse = {800, 500};
        Point goal{816, 478};
        double k = 0.28;
        if (c.withTarget) {
            companion.controller->point({100, 100}, "There", 5);
            goal = {100, 100};
            k = 0.12;
        }
        companion.state.setMode(c.mode);
        const Point before = companion.controller->position();
        companion.tick();
        EXPECT_EQ(companion.controller->position(), c.moves ? glide(before, goal, k) : before);
    }
}

TEST(PointerController, TheBubbleGoesLeftOnlyWhereThePanelWouldCrossTheScreensRightEdge)
{
    struct Case
    {
        double x;
        bool onLeft;
        double panelX;
    };
    // 1100 + 360 − 20 = 1440 is not beyond the screen's edge at 1440.
    const Case cases[] = {{1100, false, 1080}, {1101, true, 761}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.x);
        // An idle companion that does not follow stays where the pointer was.
        Companion companion({c.x, 500});
        companion.controller->setFollowCursor(false);
        companion.state.setBubbleOnLeft(!c.onLeft);
        companion.tick();
        EXPECT_EQ(companion.controller->position(), (Point{c.x, 500}));
        EXPECT_EQ(companion.state.bubbleOnLeft(), c.onLeft);
        EXPECT_EQ(companion.panelFrame(), Rect(c.panelX, 370, 360, 150));
    }
}

TEST(PointerController, ParksAtTheTopCentreTakingClicksAndResumesFromWhereItWas)
{
    Companion companion({300, 300});
    companion.tick();
    EXPECT_TRUE(companion.clickThrough());
    const Point before = companion.controller->position();

    companion.state.setBubbleOnLeft(true);
    companion.state.setCanCancelDictation(true);
    companion.desktop->mouse = {1000, 800};
    companion.tick();
    EXPECT_EQ(companion.panelFrame(), Rect(720 - 180, 875 - 166, 360, 150));
    EXPECT_FALSE(companion.state.bubbleOnLeft());
    EXPECT_FALSE(companion.clickThrough());
    companion.tick();
    EXPECT_EQ(companion.controller->position(), before);

    companion.state.setCanCancelDictation(false);
    companion.tick();
    EXPECT_TRUE(companion.clickThrough());
    EXPECT_EQ(companion.controller->position(), glide(before, {1016, 778}, 0.28));
}

TEST(PointerController, ParksOnTheMainScreenElseTheFirstElseAtTheOrigin)
{
    const Rect external(-1920, 0, 1920, 1080);
    struct Case
    {
        const char *name;
        std::vector<CompanionScreen> screens;
        Rect parked;
    };
    const Case cases[] = {
        {"main screen second in the list",
         {{external, external, false}, mainScreen(kLaptop, kLaptopVisible)},
         {540, 709, 360, 150}},
        {"no main screen", {{external, Rect(-1920, 0, 1920, 1050), false}}, {-1140, 884, 360, 150}},
        {"no screen at all", {}, {-180, -166, 360, 150}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Companion companion({300, 300}, c.screens);
        companion.state.setCanCancelDictation(true);
        companion.tick();
        EXPECT_EQ(companion.panelFrame(), c.parked);
    }
}

TEST(PointerController, WithoutScreensTheCompanionStillFollowsAndPlacesItself)
{
    Companion companion({100, 100}, {});
    companion.controller->setFollowCursor(false);
    companion.tick();
    // Against the empty rectangle the panel would always cross the edge: the bubble goes left.
    EXPECT_TRUE(companion.state.bubbleOnLeft());
    EXPECT_EQ(companion.panelFrame(), Rect(-240, -30, 360, 150));
}

TEST(PointerController, RestsBesideAStillPointerAndMovesOnTheFrameAfterMotion)
{
    auto companion = Companion::started({200, 300});
    ASSERT_TRUE(companion->controller->isTicking());
    // While it ticks it reads the pointer on every frame: the monitor has nothing to tell.
    EXPECT_TRUE(companion->motion->paused());
    ASSERT_TRUE(companion->tickUntilResting());
    EXPECT_EQ(companion->panelFrame(), panelAround({216, 278}));
    EXPECT_FALSE(companion->motion->paused());

    // Seconds of a still pointer schedule nothing.
    companion->time.advance(5);
    EXPECT_FALSE(companion->controller->isTicking());

    // Motion is noticed at once: the first step towards the new place is taken without waiting
    // for a frame, and the companion ticks again.
    companion->desktop->mouse = {900, 600};
    companion->motion->report();
    EXPECT_TRUE(companion->controller->isTicking());
    EXPECT_TRUE(companion->motion->paused());
    EXPECT_EQ(companion->controller->position(), glide({216, 278}, {916, 578}, 0.28));
    ASSERT_TRUE(companion->tickUntilResting());
    EXPECT_EQ(companion->panelFrame(), panelAround({916, 578}));
    EXPECT_FALSE(companion->motion->paused());
}

TEST(PointerController, MovesTheShownPanelThroughTheMoverOnlyWhenItsPlaceChanges)
{
    Companion companion({200, 300}, {mainScreen(kLaptop, kLaptopVisible)}, true, true);
    // Before it is shown the panel is Qt's to place.
    EXPECT_TRUE(companion.mover->moves.empty());
    companion.controller->start();
    ASSERT_TRUE(companion.tickUntilResting());
    const auto window = FloatingWindowMover::WindowID(companion.controller->panel().winId());
    EXPECT_EQ(companion.mover->frameless, std::vector{window});
    ASSERT_FALSE(companion.mover->moves.empty());
    const QPoint settled = qtRectFromGlobal(panelAround({216, 278})).topLeft();
    EXPECT_EQ(companion.mover->moves.back().window, window);
    EXPECT_EQ(companion.mover->moves.back().to, settled);
    // The glide's last frames round to the same pixel: none is sent twice in a row.
    EXPECT_EQ(
        std::adjacent_find(companion.mover->moves.begin(), companion.mover->moves.end(),
                           [](const ScriptedMover::Move &one, const ScriptedMover::Move &next) {
                               return one.window == next.window && one.to == next.to;
                           }),
        companion.mover->moves.end());

    const size_t moves = companion.mover->moves.size();
    companion.time.advance(5);
    companion.motion->report();
    EXPECT_FALSE(companion.controller->isTicking());
    EXPECT_EQ(companion.mover->moves.size(), moves);
}

TEST(PointerController, QtHearsWhereThePanelIsWhenItStopsAndOfNoStepOfAGlideOnItsScreen)
{
    Companion companion({200, 300}, {mainScreen(kLaptop, kLaptopVisible)}, true, true);
    companion.controller->start();
    ASSERT_TRUE(companion.tickUntilResting());
    EXPECT_EQ(companion.mover->unheard, 0u);
    const QRect qtScreen = companion.controller->panel().screen()->geometry();
    const auto onQtScreen = [&](const ScriptedMover::Move &move) {
        return qtScreen.contains(QRect(move.to, QSize(360, 150)).center());
    };

    struct Case
    {
        const char *name;
        Point pointer;
    };
    // Qt's offscreen screen is smaller than the scripted desktop: the second glide ends beyond it.
    const Case cases[] = {
        {"within Qt's screen", {300, 350}},
        {"to beyond Qt's screen", {1200, 350}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = companion.mover->moves.size();
        companion.desktop->mouse = c.pointer;
        companion.motion->report();
        ASSERT_TRUE(companion.tickUntilResting());
        const std::vector<ScriptedMover::Move> glide(companion.mover->moves.begin() + long(before),
                                                     companion.mover->moves.end());
        ASSERT_GT(glide.size(), 2u);
        // The step taken at once, before it ticks, is heard; while it ticks only steps that take
        // the panel off Qt's screen are; at rest Qt hears again.
        EXPECT_TRUE(glide.front().heard);
        for (size_t i = 1; i < glide.size(); ++i)
            EXPECT_EQ(glide[i].heard, !onQtScreen(glide[i])) << i;
        EXPECT_EQ(companion.mover->unheard, 0u);
    }
}

TEST(PointerController, QtHearsWhereThePanelIsOnceItArrivesAndTicksOn)
{
    // Without a motion monitor it ticks on beside the still pointer.
    Companion companion({200, 300}, {mainScreen(kLaptop, kLaptopVisible)}, false, true);
    companion.controller->start();
    for (int i = 0; i < 5; ++i)
        companion.tick();
    const auto window = FloatingWindowMover::WindowID(companion.controller->panel().winId());
    ASSERT_EQ(companion.mover->unheard, window);
    for (int i = 0; i < 300; ++i)
        companion.tick();
    ASSERT_TRUE(companion.controller->isTicking());
    EXPECT_EQ(companion.mover->unheard, 0u);
}

TEST(PointerController, WithoutAMotionMonitorItKeepsFollowing)
{
    Companion companion({200, 300});
    companion.controller->start();
    for (int i = 0; i < 300; ++i)
        companion.tick();
    EXPECT_TRUE(companion.controller->isTicking());
}

TEST(PointerController, AFlightToATargetEndsOnTimeWhileThePointerIsStill)
{
    auto companion = Companion::started({200, 300});
    ASSERT_TRUE(companion->tickUntilResting());
    const double start = companion->time.now();
    companion->controller->point({500, 400}, "Here", 2);
    ASSERT_TRUE(companion->tickUntilResting());
    ASSERT_LT(companion->time.now(), start + 2);
    EXPECT_EQ(companion->panelFrame(), panelAround({500, 400}));

    // Resting on the target, it wakes by itself when the target's time is up.
    companion->time.advanceTo(start + 2);
    EXPECT_FALSE(companion->controller->isTicking());
    EXPECT_EQ(companion->controller->target(), (Point{500, 400}));
    companion->time.advanceTo(start + 2.01);
    EXPECT_TRUE(companion->controller->isTicking());
    EXPECT_EQ(companion->controller->target(), std::nullopt);
    ASSERT_TRUE(companion->tickUntilResting());
    EXPECT_EQ(companion->panelFrame(), panelAround({216, 278}));
}

TEST(PointerController, WakesForWhatChangesItsGoalWithoutMotion)
{
    struct Case
    {
        const char *name;
        std::function<void(Companion &)> change;
        Rect panel;
    };
    const Case cases[] = {
        {"a dictation to park for",
         [](Companion &c) { c.state.setCanCancelDictation(true); },
         {540, 709, 360, 150}},
        {"following turned on", [](Companion &c) { c.controller->setFollowCursor(true); },
         panelAround({616, 478})},
        {"a mode other than idle", [](Companion &c) { c.state.setMode(CompanionMode::thinking()); },
         panelAround({616, 478})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto companion = Companion::started({200, 300});
        companion->controller->setFollowCursor(false);
        ASSERT_TRUE(companion->tickUntilResting());
        // Not following, an idle companion stays where it is however the pointer moves.
        const Point resting = companion->controller->position();
        companion->desktop->mouse = {600, 500};
        companion->motion->report();
        ASSERT_TRUE(companion->tickUntilResting());
        EXPECT_EQ(companion->controller->position(), resting);

        c.change(*companion);
        ASSERT_TRUE(companion->tickUntilResting());
        EXPECT_EQ(companion->panelFrame(), c.panel);
    }
}

TEST(PointerController, HiddenItRestsAndComesBackBesideThePointerWithoutGliding)
{
    auto companion = Companion::started({200, 300});
    companion->state.setVisible(false);
    EXPECT_FALSE(companion->motion->watching());
    companion->tick();
    EXPECT_FALSE(companion->controller->isTicking());

    companion->desktop->mouse = {900, 600};
    companion->state.setVisible(true);
    EXPECT_EQ(companion->panelFrame(), panelAround({916, 578}));
    EXPECT_FALSE(companion->controller->isTicking());
    EXPECT_TRUE(companion->motion->watching());
}
