// The companion's views drawn offscreen with their transparency kept, at chosen moments of
// virtual time. Pixels are measured in code; every picture is also written to the test output
// folder for a person to look at.

#include "OndrixApp/Models/Companion/CompanionState.h"
#include "OndrixApp/Views/Companion/CompanionView.h"
#include "OndrixApp/Views/Companion/OrbView.h"
#include "OndrixApp/Views/FrameTimer.h"
#include "tests/support/QtTestEnvironment.h"
#include "tests/support/VirtualGuiTime.h"

#include <QImage>
#include <QPushButton>
#include <QTest>
#include <chrono>
#include <cmath>
#include <gtest/gtest.h>

using namespace ondrix;

namespace {

constexpr double kPulseAtItsLargest = 1.3; // seconds after the orb was made
const QPoint kOrbCentre(20, 20);

QImage grab(QWidget &widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image.convertToFormat(QImage::Format_ARGB32);
}

double alphaAt(const QImage &image, QPoint at)
{
    return image.pixelColor(at).alphaF();
}

// The run of opaque pixels through `at` along its row.
int opaqueRunWidth(const QImage &image, QPoint at)
{
    auto opaque = [&](int x) { return alphaAt(image, QPoint(x, at.y())) >= 0.9; };
    if (!opaque(at.x()))
        return 0;
    int left = at.x();
    int right = at.x();
    while (left > 0 && opaque(left - 1))
        --left;
    while (right + 1 < image.width() && opaque(right + 1))
        ++right;
    return right - left + 1;
}

// The bounding box of the bubble's body: nearly opaque pixels right of (or left of) the orb's
// cell, where only the bubble paints.
QRect bubbleBody(const QImage &image, bool bubbleOnLeft)
{
    QRect box;
    const int from = bubbleOnLeft ? 0 : 40;
    const int to = bubbleOnLeft ? image.width() - 40 : image.width();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = from; x < to; ++x) {
            if (alphaAt(image, QPoint(x, y)) >= 0.8)
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

double hueDistance(double a, double b)
{
    const double d = std::fmod(std::abs(a - b), 360.0);
    return std::min(d, 360 - d);
}

struct ModeCase
{
    const char *name;
    CompanionMode mode;
};

const ModeCase kModes[] = {
    {"idle", CompanionMode::idle()},
    {"thinking", CompanionMode::thinking()},
    {"working", CompanionMode::working("Clicking Send")},
    {"listening", CompanionMode::listening()},
    {"pointing", CompanionMode::pointing()},
    {"done", CompanionMode::done()},
    {"error", CompanionMode::error()},
};

// A companion view in virtual time, drawn once its animations have come to rest and the halo is
// at its largest.
struct Drawn
{
    Drawn() = default;

    QImage draw(const QString &pictureName = QString())
    {
        time.advanceTo(made + kPulseAtItsLargest);
        const QImage image = grab(view);
        if (!pictureName.isEmpty())
            image.save(qttest::outputPath(pictureName + ".png"));
        return image;
    }

    test::VirtualGuiTime time;
    const double made = time.now();
    CompanionState state{time};
    CompanionView view{state, time};
};

} // namespace

TEST(OrbView, CoreSizeTellsTheModeAndTheMicrophoneLevel)
{
    struct Case
    {
        const char *name;
        CompanionMode mode;
        float level;
        int width;
    };
    const Case cases[] = {
        {"idle", CompanionMode::idle(), 0, 12},
        {"pointing", CompanionMode::pointing(), 0, 16},
        {"listening-silent", CompanionMode::listening(), 0, 16},
        {"listening-loud", CompanionMode::listening(), 1, 23}, // 1.45 × 16
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Drawn drawn;
        drawn.state.setMode(c.mode);
        drawn.state.setLevel(c.level);
        const QImage image = drawn.draw(QStringLiteral("orb-core-") + c.name);
        EXPECT_NEAR(opaqueRunWidth(image, kOrbCentre), c.width, 1);
    }
}

TEST(OrbView, EveryModeDrawsItsCoreInItsTint)
{
    struct Tint
    {
        const char *name;
        QColor colour;
    };
    const QColor violet = QColor::fromRgbF(0.55f, 0.47f, 1.0f);
    const std::map<std::string, QColor> tints = {
        {"idle", violet},
        {"thinking", violet},
        {"working", violet},
        {"pointing", violet},
        {"listening", QColor::fromRgbF(1.0f, 0.36f, 0.42f)},
        {"done", QColor::fromRgbF(0.3f, 0.85f, 0.55f)},
        {"error", QColor(255, 149, 0)},
    };
    for (const ModeCase &c : kModes) {
        SCOPED_TRACE(c.name);
        Drawn drawn;
        drawn.state.setMode(c.mode);
        const QImage image = drawn.draw(QStringLiteral("orb-") + c.name);
        // Low right in the core, away from its white highlight at the upper left.
        const QColor core = image.pixelColor(kOrbCentre + QPoint(3, 3));
        const QColor tint = tints.at(c.name);
        EXPECT_GE(core.alphaF(), 0.9);
        EXPECT_LT(hueDistance(core.hueF() * 360, tint.hueF() * 360), 6)
            << core.name().toStdString() << " vs " << tint.name().toStdString();
        EXPECT_GT(core.saturationF(), tint.saturationF() * 0.8);
    }
}

TEST(OrbView, AnOrbAtRestShowsEachNewModesLook)
{
    // One orb through several modes, drawn each time at rest with its halo at its largest: what it
    // drew at rest in one mode must not come back in the next.
    struct Step
    {
        const char *name;
        CompanionMode mode;
        int width;
    };
    const Step steps[] = {
        {"idle", CompanionMode::idle(), 12},
        {"error", CompanionMode::error(), 16},
        {"idle-again", CompanionMode::idle(), 12},
        {"done", CompanionMode::done(), 16},
    };
    Drawn drawn;
    drawn.draw();
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        drawn.state.setMode(step.mode);
        // Two breaths later: the look has settled and the halo is at its largest again.
        drawn.time.advance(2 * kPulseAtItsLargest);
        const QImage image = grab(drawn.view);
        image.save(qttest::outputPath(QStringLiteral("orb-at-rest-") + step.name + ".png"));
        EXPECT_NEAR(opaqueRunWidth(image, kOrbCentre), step.width, 1);
        const QColor core = image.pixelColor(kOrbCentre + QPoint(3, 3));
        const QColor tint = OrbView::tint(step.mode);
        EXPECT_LT(hueDistance(core.hueF() * 360, tint.hueF() * 360), 6)
            << core.name().toStdString() << " vs " << tint.name().toStdString();
    }
}

TEST(OrbView, TheHaloIsFaintOnlyWhenIdle)
{
    struct Case
    {
        const char *name;
        CompanionMode mode;
        double alpha; // 0.28 × the halo's opacity
    };
    const Case cases[] = {
        {"idle", CompanionMode::idle(), 0.28 * 0.35},
        {"pointing", CompanionMode::pointing(), 0.28 * 0.9},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Drawn drawn;
        drawn.state.setMode(c.mode);
        const QImage image = drawn.draw();
        // Beside the core and its glow, inside the halo at its largest (a radius of 20.25).
        EXPECT_NEAR(alphaAt(image, kOrbCentre + QPoint(17, 0)), c.alpha, 0.02);
        EXPECT_NEAR(alphaAt(image, kOrbCentre + QPoint(0, -17)), c.alpha, 0.02);
    }
}

TEST(OrbView, OnlyAThinkingOrWorkingOrbDrawsItsSpinner)
{
    for (const ModeCase &c : kModes) {
        SCOPED_TRACE(c.name);
        Drawn drawn;
        drawn.state.setMode(c.mode);
        drawn.state.setLevel(1);
        const QImage image = drawn.draw();
        // The most opaque pixel on the spinner's circle, a radius of 14.
        double strongest = 0;
        for (int degree = 0; degree < 360; degree += 3) {
            const double angle = degree * M_PI / 180;
            const QPoint at(int(std::floor(20 + 14 * std::cos(angle))),
                            int(std::floor(20 + 14 * std::sin(angle))));
            strongest = std::max(strongest, alphaAt(image, at));
        }
        const bool busy = c.mode.kind == CompanionMode::Kind::thinking ||
                          c.mode.kind == CompanionMode::Kind::working;
        if (busy)
            EXPECT_GT(strongest, 0.85);
        else
            EXPECT_LT(strongest, 0.6);
    }
}

TEST(OrbView, ASettledSpinnerTurnsClockwiseOnceASecondAroundAnUnchangedCore)
{
    Drawn drawn;
    drawn.state.setMode(CompanionMode::working("Reading"));
    // Where the spinner's arc is: the mean direction of its opaque pixels on the 14-point circle,
    // in degrees clockwise on the screen.
    const auto arcDirection = [](const QImage &image) {
        double x = 0, y = 0;
        for (int degree = 0; degree < 360; ++degree) {
            const double angle = degree * M_PI / 180;
            const QPoint at(int(std::floor(20 + 14 * std::cos(angle))),
                            int(std::floor(20 + 14 * std::sin(angle))));
            if (alphaAt(image, at) > 0.85) {
                x += std::cos(angle);
                y += std::sin(angle);
            }
        }
        return std::fmod(std::atan2(y, x) * 180 / M_PI + 360, 360);
    };
    // Settled, at moments a quarter second apart, with the halo at different radii.
    drawn.time.advanceTo(drawn.made + 2);
    const QImage first = grab(drawn.view);
    drawn.time.advanceTo(drawn.made + 2.25);
    const QImage quarter = grab(drawn.view);
    drawn.time.advanceTo(drawn.made + 2.5);
    const QImage half = grab(drawn.view);
    EXPECT_LT(hueDistance(arcDirection(quarter), arcDirection(first) + 90), 6);
    EXPECT_LT(hueDistance(arcDirection(half), arcDirection(first) + 180), 6);
    // The core under the spinner stays as it was.
    for (const QPoint at : {kOrbCentre, kOrbCentre + QPoint(4, 0), kOrbCentre + QPoint(0, -5)}) {
        EXPECT_EQ(first.pixel(at), quarter.pixel(at));
        EXPECT_EQ(first.pixel(at), half.pixel(at));
    }
}

TEST(OrbView, WakesEveryFrameOnlyWhileItsPictureChangesEveryFrame)
{
    Drawn drawn;
    drawn.view.show();
    const OrbView *orb = drawn.view.findChild<OrbView *>();
    ASSERT_NE(orb, nullptr);
    // Whether the orb still wakes every frame once the frame timer has fired at the virtual time
    // the test has set: at the halo's largest, where the breathing turns and is slowest.
    const auto framesAfter = [&](double seconds) {
        drawn.time.advance(seconds);
        return !qttest::processEventsUntil([&] { return !FrameTimer::isSubscribed(orb); },
                                           std::chrono::milliseconds(500));
    };
    // The mode's blend changes every frame.
    drawn.state.setMode(CompanionMode::done());
    EXPECT_TRUE(FrameTimer::isSubscribed(orb));

    // Blended, only the slow breathing is left: the orb wakes at its steps, not every frame.
    EXPECT_FALSE(framesAfter(kPulseAtItsLargest));

    // The spinner turns every frame.
    drawn.state.setMode(CompanionMode::thinking());
    EXPECT_TRUE(framesAfter(2 * kPulseAtItsLargest));

    drawn.state.setMode(CompanionMode::idle());
    EXPECT_FALSE(framesAfter(2 * kPulseAtItsLargest));
    drawn.state.setMode(CompanionMode::thinking());
    drawn.view.hide();
    EXPECT_FALSE(FrameTimer::isSubscribed(orb));
}

TEST(CompanionView, TheOrbSitsInTheCornerNearestThePointerAndTheBubbleOpensInwards)
{
    for (const bool onLeft : {false, true}) {
        SCOPED_TRACE(onLeft);
        Drawn drawn;
        drawn.state.setCanCancelDictation(true);
        drawn.state.setBubble("Listening… press the dictation shortcut again to finish");
        drawn.state.setBubbleOnLeft(onLeft);
        const QImage image =
            drawn.draw(onLeft ? QStringLiteral("bubble-left") : QStringLiteral("bubble-right"));
        const QPoint orb = onLeft ? QPoint(340, 20) : kOrbCentre;
        const QPoint other = onLeft ? kOrbCentre : QPoint(340, 20);
        EXPECT_GE(alphaAt(image, orb), 0.9);
        EXPECT_EQ(alphaAt(image, other + QPoint(0, -18)), 0);
        const QRect body = bubbleBody(image, onLeft);
        EXPECT_EQ(body.top(), 14);
        if (onLeft)
            EXPECT_EQ(body.right(), 360 - 40 - 4 - 1);
        else
            EXPECT_EQ(body.left(), 40 + 4);
    }
}

TEST(CompanionView, TheBubbleShowsAtMostFiveLinesNoWiderThan300Points)
{
    auto bodyFor = [](const QString &text, const QString &pictureName = QString()) {
        Drawn drawn;
        drawn.state.setBubble(text);
        return bubbleBody(drawn.draw(pictureName), false);
    };
    const QRect four = bodyFor("one\ntwo\nthree\nfour");
    const QRect five = bodyFor("one\ntwo\nthree\nfour\nfive");
    const QRect seven = bodyFor("one\ntwo\nthree\nfour\nfive\nsix\nseven", "bubble-seven-lines");
    EXPECT_GT(five.height(), four.height());
    EXPECT_EQ(seven.height(), five.height());

    const QString words = QStringLiteral("a sentence long enough to need more than one line ");
    const QRect one = bodyFor("one line");
    const QRect wide = bodyFor(words + words + words, "bubble-wrapped");
    EXPECT_LE(wide.width(), 300);
    EXPECT_GT(wide.width(), 250);
    EXPECT_GT(wide.height(), one.height());
}

TEST(CompanionView, OffersCancelOnlyWhileADictationCanBeDiscardedAndThereIsABubble)
{
    struct Case
    {
        const char *name;
        QString bubble;
        bool canCancel;
        bool offered;
    };
    const Case cases[] = {
        {"no-bubble", "", true, false},
        {"nothing-to-discard", "Inserted", false, false},
        {"dictating", "Listening…", true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Drawn drawn;
        int cancelled = 0;
        drawn.state.setCancelDictation([&] { ++cancelled; });
        drawn.state.setBubble(c.bubble);
        drawn.state.setCanCancelDictation(c.canCancel);
        const QImage image = drawn.draw(QStringLiteral("cancel-") + c.name);
        const QRect body = bubbleBody(image, false);
        auto *button = drawn.view.findChild<QPushButton *>();
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->isVisibleTo(&drawn.view), c.offered);
        if (!c.offered)
            continue;
        EXPECT_EQ(button->text(), QString::fromUtf8("Cancel · Esc"));
        EXPECT_EQ(button->toolTip(),
                  "Stop the microphone and discard this dictation without pasting");
        EXPECT_EQ(button->accessibleName(), "Cancel dictation without pasting");
        const QRect buttonRect(button->mapTo(&drawn.view, QPoint(0, 0)), button->size());
        EXPECT_TRUE(body.contains(buttonRect)) << "inside the bubble";

        drawn.view.show();
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(cancelled, 1);
    }
}

TEST(CompanionView, IsFullyTransparentWhenHiddenUnlessADictationCanBeDiscarded)
{
    for (const bool canCancel : {false, true}) {
        SCOPED_TRACE(canCancel);
        Drawn drawn;
        drawn.state.setMode(CompanionMode::thinking());
        drawn.state.setBubble("Reading the page");
        drawn.state.setVisible(false);
        drawn.state.setCanCancelDictation(canCancel);
        const QImage image = drawn.draw();
        double strongest = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x)
                strongest = std::max(strongest, alphaAt(image, QPoint(x, y)));
        }
        if (canCancel)
            EXPECT_EQ(strongest, 1.0);
        else
            EXPECT_EQ(strongest, 0.0);
        EXPECT_EQ(drawn.view.paintedRegion().isEmpty(), !canCancel);
    }
}
