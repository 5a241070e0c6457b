/*
 * Runs the capture against a fake desktop, mostly through the static captureUnder(), and through
 * captureScreenUnderCursor() where the stored snapshot matters. The fake paints each display in
 * its own red level and logs the ids it is asked for. A test can therefore tell which display was
 * captured both from the log and from the decoded JPEG. Expected frames are in y-up coordinates,
 * while the screens and pointers going in are y-down.
 */
#include "OndrixApp/Services/ScreenCapture.h"
#include "OndrixApp/Services/ScreenCaptureError.h"
#include "OndrixCore/Foundation/Base64.h"
#include "OndrixCore/Foundation/Mutex.h"
#include "Platform/X11/X11Desktop.h"
#include "tests/support/QtTestEnvironment.h"

#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <gtest/gtest.h>

using namespace ondrix;

namespace {

// A desktop whose displays the test lays out; every picture is one colour per display.
class FakeCapturer final : public ScreenCapturer
{
public:
    struct Display
    {
        DisplayInfo info;
        // Tells the displays apart in a decoded picture; green and blue are the same for all of
        // them.
        uint8_t red;
    };

    explicit FakeCapturer(std::vector<Display> displays) : m_displays(std::move(displays)) {}

    bool canSee() override { return visible; }

    std::vector<DisplayInfo> displays() override
    {
        std::vector<DisplayInfo> list;
        for (const Display &display : m_displays)
            list.push_back(display.info);
        return list;
    }

    uint64_t layoutGeneration() override { return 0; }

    RGBImage capture(uint32_t displayID, Rect region) override
    {
        // captureScreenUnderCursor() calls this on a worker thread, while captured() is read from
        // the test's own.
        MutexLock lock(m_mutex);
        m_captured.push_back(displayID);
        // The id comes from displays(), which lists these same entries, so the lookup finds one.
        const auto found =
            std::find_if(m_displays.begin(), m_displays.end(),
                         [&](const Display &d) { return d.info.displayID == displayID; });
        RGBImage image;
        image.width = int(region.size.width);
        image.height = int(region.size.height);
        // Three bytes per pixel; the cast comes first so that the whole product is computed in
        // size_t.
        image.pixels.resize(size_t(image.width) * image.height * 3);
        for (size_t i = 0; i < image.pixels.size(); i += 3) {
            image.pixels[i] = found->red;
            image.pixels[i + 1] = 0x20;
            image.pixels[i + 2] = 0x40;
        }
        return image;
    }

    // The displays captured so far, in order.
    std::vector<uint32_t> captured() const
    {
        MutexLock lock(m_mutex);
        return m_captured;
    }

    // Atomic because a test flips it on its own thread and canSee() reads it on the worker.
    std::atomic<bool> visible = true;

private:
    mutable Mutex m_mutex;
    std::vector<uint32_t> m_captured ONDRIX_GUARDED_BY(m_mutex);
    // Filled by the constructor and not changed afterwards, so it is read without the lock.
    std::vector<Display> m_displays;
};

QImage decoded(const ScreenSnapshot &snapshot)
{
    const std::optional<std::string> jpeg = base64Decode(snapshot.jpegBase64);
    EXPECT_TRUE(jpeg);
    // The text must be one unbroken line of base64.
    EXPECT_EQ(snapshot.jpegBase64.find('\n'), std::string::npos);
    return QImage::fromData(QByteArray::fromStdString(jpeg.value_or("")), "JPEG");
}

// The kind of the ScreenCaptureError thrown by the call, or nullopt if it returns normally. Other
// exceptions pass through and fail the test.
template <typename Call> std::optional<ScreenCaptureError::Kind> captureErrorOf(Call call)
{
    try {
        call();
    } catch (const ScreenCaptureError &error) {
        return error.kind();
    }
    return std::nullopt;
}

} // namespace

TEST(ScreenCapture, ShrinksToTheLongEdgeButNeverEnlarges)
{
    const struct
    {
        Size points;
        double ratio;
        Size picture;
    } cases[] = {
        {{2560, 1440}, 2, {1568, 882}},
        {{1440, 900}, 2, {1568, 980}},
        {{800, 600}, 1, {800, 600}},
        {{1080, 1920}, 1, {882, 1568}},
    };
    for (const auto &c : cases) {
        // The desktop measures in device pixels, hence points times ratio: 2560x1440 at 2 is a
        // 5120x2880 display. Its long edge shrinks to 1568 and the short one to 2880 * 1568 / 5120
        // = 882. The 800x600 case is already below the limit and keeps its size.
        FakeCapturer capturer({{{7, Rect(0, 0, c.points.width * c.ratio, c.points.height * c.ratio),
                                 c.points.width * c.ratio},
                                0xc0}});
        const ScreenSnapshot snapshot = ScreenCapture::captureUnder(
            capturer, {{Rect(0, 0, c.points.width, c.points.height), c.ratio}}, {10, 10});
        EXPECT_EQ(snapshot.mapping.pixelSize, c.picture);
        EXPECT_EQ(snapshot.mapping.screenFrame, Rect(0, 0, c.points.width, c.points.height));
        const QImage image = decoded(snapshot);
        EXPECT_EQ(image.size(), QSize(int(c.picture.width), int(c.picture.height)));
        // JPEG is lossy, so the colour is compared with a tolerance.
        EXPECT_NEAR(image.pixelColor(image.width() / 2, image.height() / 2).red(), 0xc0, 8);
    }
}

TEST(ScreenCapture, TakesTheScreenUnderThePointerElseThePrimaryOne)
{
    // The primary screen at the GUI's origin, a shorter one to its right, one above it.
    const std::vector<ScreenCapture::Screen> screens = {
        {Rect(0, 0, 1920, 1080), 1}, {Rect(1920, 0, 1280, 1024), 1}, {Rect(0, -900, 1440, 900), 1}};
    // Frames are flipped against the primary height of 1080: the right screen's bottom edge is at
    // y-down 1024, so its y-up origin is 1080 - 1024 = 56, and the upper screen's is 1080 - 0 =
    // 1080. The pointers at x 1919 and 1920 lie on either side of a shared edge, which belongs to
    // the right screen. The last pointer is on no screen and falls back to the primary.
    const struct
    {
        Point pointer;
        uint32_t display;
        Rect frame;
        uint8_t red;
    } cases[] = {
        {{100, 100}, 1, Rect(0, 0, 1920, 1080), 0x10},
        {{2000, 500}, 2, Rect(1920, 56, 1280, 1024), 0x80},
        {{1919, 1079}, 1, Rect(0, 0, 1920, 1080), 0x10},
        {{1920, 0}, 2, Rect(1920, 56, 1280, 1024), 0x80},
        {{500, -1}, 3, Rect(0, 1080, 1440, 900), 0xf0},
        {{3500, 2000}, 1, Rect(0, 0, 1920, 1080), 0x10},
    };
    for (const auto &c : cases) {
        FakeCapturer capturer({{{1, Rect(0, 0, 1920, 1080), 1920}, 0x10},
                               {{2, Rect(1920, 0, 1280, 1024), 1280}, 0x80},
                               {{3, Rect(0, -900, 1440, 900), 1440}, 0xf0}});
        const ScreenSnapshot snapshot = ScreenCapture::captureUnder(capturer, screens, c.pointer);
        // Comparing the whole log also proves that exactly one capture was made.
        EXPECT_EQ(capturer.captured(), std::vector<uint32_t>{c.display})
            << c.pointer.x << "," << c.pointer.y;
        EXPECT_EQ(snapshot.mapping.screenFrame, c.frame) << c.pointer.x << "," << c.pointer.y;
        EXPECT_NEAR(decoded(snapshot).pixelColor(5, 5).red(), c.red, 8);
    }
}

TEST(ScreenCapture, FailsWithoutSightOrDisplays)
{
    FakeCapturer blind({{{1, Rect(0, 0, 800, 600), 800}, 0x10}});
    blind.visible = false;
    FakeCapturer empty({});
    const std::vector<ScreenCapture::Screen> screen = {{Rect(0, 0, 800, 600), 1}};
    EXPECT_EQ(captureErrorOf([&] {
                  ScreenCapture::captureUnder(blind, screen, {1, 1});
              }),
              ScreenCaptureError::Kind::permissionDenied);
    // This one passes canSee() and has a GUI screen, so it fails only when the desktop lists no
    // displays.
    EXPECT_EQ(captureErrorOf([&] {
                  ScreenCapture::captureUnder(empty, screen, {1, 1});
              }),
              ScreenCaptureError::Kind::noDisplay);
    // Here the missing GUI screens are noticed first, before the desktop's displays are asked for.
    EXPECT_EQ(captureErrorOf([&] {
                  ScreenCapture::captureUnder(empty, {}, {1, 1});
              }),
              ScreenCaptureError::Kind::noDisplay);
    // Sight is checked before anything is captured, so the refusal left no entry in the log.
    EXPECT_TRUE(blind.captured().empty());
}

TEST(ScreenCapture, KeepsTheLastSnapshotWhenACaptureFails)
{
    // The offscreen platform has one screen; the fake desktop shows it.
    const QRect geometry = QGuiApplication::primaryScreen()->geometry();
    // With a single display, the lookup ends at it whatever the screen's pixel ratio.
    auto capturer = std::make_shared<FakeCapturer>(std::vector<FakeCapturer::Display>{
        {{1, Rect(0, 0, geometry.width(), geometry.height()), double(geometry.width())}, 0x90}});
    ScreenCapture capture(capturer);
    EXPECT_FALSE(capture.lastSnapshot());

    const ScreenSnapshot first = qttest::awaitTask(capture.captureScreenUnderCursor());
    ASSERT_TRUE(capture.lastSnapshot());
    EXPECT_EQ(capture.lastSnapshot()->jpegBase64, first.jpegBase64);
    EXPECT_EQ(first.mapping.screenFrame, Rect(0, 0, geometry.width(), geometry.height()));

    // The same object now fails: the exception leaves the co_await before m_lastSnapshot is
    // assigned.
    capturer->visible = false;
    EXPECT_EQ(captureErrorOf([&] { qttest::awaitTask(capture.captureScreenUnderCursor()); }),
              ScreenCaptureError::Kind::permissionDenied);
    ASSERT_TRUE(capture.lastSnapshot());
    // The time of capture is compared because a second picture of this unchanging desktop would
    // have the same pixels.
    EXPECT_EQ(capture.lastSnapshot()->capturedAt, first.capturedAt);

    // A desktop without an X display cannot see either.
    ScreenCapture nowhere(std::make_shared<X11Desktop>(":65000"));
    EXPECT_EQ(captureErrorOf([&] { qttest::awaitTask(nowhere.captureScreenUnderCursor()); }),
              ScreenCaptureError::Kind::permissionDenied);
    EXPECT_FALSE(nowhere.lastSnapshot());
}
