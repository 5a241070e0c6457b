#include "OndrixApp/Services/ScreenCapture.h"

#include "OndrixApp/Services/ScreenCaptureError.h"
#include "OndrixApp/Services/SharedDesktop.h"
#include "OndrixApp/Services/WorkerHop.h"
#include "OndrixCore/Foundation/Base64.h"
#include "OndrixSystem/Computer/ScreenshotEncoding.h"
#include "Platform/GlobalFrame.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <algorithm>
#include <cmath>

namespace ondrix {
namespace {

// Half-open on both axes, so a point on the edge between two screens belongs to one of them.
bool contains(const Rect &frame, Point point)
{
    return point.x >= frame.minX() && point.x < frame.maxX() && point.y >= frame.minY() &&
           point.y < frame.maxY();
}

bool near(double a, double b)
{
    return std::abs(a - b) <= 1;
}

// The desktop's display that shows `screen`: the desktop measures in device pixels from the
// primary display's top-left corner, the GUI in points from its own origin.
const DisplayInfo &displayShowing(const std::vector<DisplayInfo> &displays,
                                  const ScreenCapture::Screen &screen, const Rect &primary)
{
    const double ratio = screen.devicePixelRatio;
    const Rect expected((screen.frame.minX() - primary.minX()) * ratio,
                        (screen.frame.minY() - primary.minY()) * ratio,
                        screen.frame.size.width * ratio, screen.frame.size.height * ratio);
    const auto same = std::find_if(displays.begin(), displays.end(), [&](const DisplayInfo &d) {
        return near(d.bounds.minX(), expected.minX()) && near(d.bounds.minY(), expected.minY()) &&
               near(d.bounds.size.width, expected.size.width) &&
               near(d.bounds.size.height, expected.size.height);
    });
    if (same != displays.end())
        return *same;
    const Point centre{expected.midX(), expected.midY()};
    const auto under = std::find_if(displays.begin(), displays.end(), [&](const DisplayInfo &d) {
        return contains(d.bounds, centre);
    });
    return under != displays.end() ? *under : displays.front();
}

// The GUI's screens in its own order, which puts the primary screen first.
std::vector<ScreenCapture::Screen> currentScreens()
{
    std::vector<ScreenCapture::Screen> screens;
    for (const QScreen *screen : QGuiApplication::screens()) {
        const QRect frame = screen->geometry();
        screens.push_back({Rect(frame.x(), frame.y(), frame.width(), frame.height()),
                           screen->devicePixelRatio()});
    }
    return screens;
}

} // namespace

ScreenCapture::ScreenCapture(std::shared_ptr<ScreenCapturer> capturer, QObject *parent)
    : QObject(parent), m_capturer(std::move(capturer))
{}

ScreenCapture *ScreenCapture::shared()
{
    static QPointer<ScreenCapture> instance;
    if (!instance)
        instance = new ScreenCapture(sharedDesktop(), QCoreApplication::instance());
    return instance;
}

ScreenSnapshot ScreenCapture::captureUnder(ScreenCapturer &capturer,
                                           const std::vector<Screen> &screens, Point pointer)
{
    // Without an X display (or on Wayland) nothing can be seen, which is what a missing grant
    // means elsewhere.
    if (!capturer.canSee())
        throw ScreenCaptureError::permissionDenied();
    if (screens.empty())
        throw ScreenCaptureError::noDisplay();
    // The first screen in order that holds the pointer; else the primary one.
    const auto under = std::find_if(screens.begin(), screens.end(),
                                    [&](const Screen &s) { return contains(s.frame, pointer); });
    const Screen &screen = under != screens.end() ? *under : screens.front();

    const std::vector<DisplayInfo> displays = capturer.displays();
    if (displays.empty())
        throw ScreenCaptureError::noDisplay();
    const Rect &primary = screens.front().frame;
    const DisplayInfo &display = displayShowing(displays, screen, primary);

    const Size fitted =
        ScreenMapping::fittedPixelSize(screen.frame.size, screen.devicePixelRatio, kMaxLongEdge);
    RGBImage picture = capturer.capture(
        display.displayID, Rect(0, 0, display.bounds.size.width, display.bounds.size.height));
    const int width = std::max(1, static_cast<int>(fitted.width));
    const int height = std::max(1, static_cast<int>(fitted.height));
    if (picture.width != width || picture.height != height)
        picture = scaleAreaAverage(picture, width, height);
    const std::string jpeg = encodeJPEG(picture, kJPEGQuality);
    if (jpeg.empty())
        throw ScreenCaptureError::encodingFailed();

    ScreenSnapshot snapshot;
    snapshot.jpegBase64 = base64Encode(jpeg);
    snapshot.mapping = ScreenMapping(Size{double(picture.width), double(picture.height)},
                                     yUpFromYDown(screen.frame, primary));
    snapshot.capturedAt = Date::now();
    return snapshot;
}

QCoro::Task<ScreenSnapshot> ScreenCapture::captureScreenUnderCursor()
{
    const QPoint cursor = QCursor::pos();
    const std::vector<Screen> screens = currentScreens();
    const std::shared_ptr<ScreenCapturer> capturer = m_capturer;
    // The capture waits on the X server (and shrinks a large picture): a worker's job. Its
    // failure is rethrown here, on the GUI thread.
    QCoro::Task<ScreenSnapshot> capturing = onWorkerThread(this, [capturer, screens, cursor] {
        return captureUnder(*capturer, screens, Point{double(cursor.x()), double(cursor.y())});
    });
    ScreenSnapshot snapshot = co_await capturing;
    m_lastSnapshot = snapshot;
    co_return snapshot;
}

} // namespace ondrix
