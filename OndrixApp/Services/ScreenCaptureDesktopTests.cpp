// Screen capture on a real desktop (scripts/with-desktop: Xvfb 1920x1080, openbox): what the
// picture shows is checked against what the screen shows, read on a connection of the test's own.

#include "OndrixApp/Services/ScreenCapture.h"
#include "OndrixApp/Services/SharedDesktop.h"
#include "OndrixCore/Foundation/Base64.h"
#include "OndrixSystem/Computer/ComputerController.h"
#include "tests/support/QtTestEnvironment.h"

// GoogleTest and Qt before Xlib: Xlib defines macros (None, Bool, Status) that clash with them.
// clang-format off
#include <gtest/gtest.h>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
// clang-format on

using namespace ondrix;

namespace {

struct Colour
{
    int red, green, blue;
};

bool near(const QColor &pixel, Colour colour)
{
    return std::abs(pixel.red() - colour.red) < 40 && std::abs(pixel.green() - colour.green) < 40 &&
           std::abs(pixel.blue() - colour.blue) < 40;
}

constexpr Colour kGreen{0, 255, 0};
constexpr Colour kMagenta{255, 0, 255};
constexpr Colour kBlue{0, 0, 255};

// The test's own view of the X server: it sees our windows, unlike the capture.
class XConnection final
{
public:
    XConnection() : display(XOpenDisplay(nullptr)) {}
    ~XConnection()
    {
        if (display)
            XCloseDisplay(display);
    }
    XConnection(const XConnection &) = delete;
    XConnection &operator=(const XConnection &) = delete;

    // The root window's pixel at (x, y).
    QColor rootPixel(int x, int y)
    {
        XImage *image =
            XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap);
        const unsigned long pixel = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        return QColor(int((pixel >> 16) & 0xff), int((pixel >> 8) & 0xff), int(pixel & 0xff));
    }

    // A plain window without a process id: somebody else's, as far as the capture can tell.
    Window foreignWindow(int x, int y, int width, int height, unsigned long colour)
    {
        XSetWindowAttributes attributes;
        attributes.override_redirect = True;
        attributes.background_pixel = colour;
        const Window window =
            XCreateWindow(display, DefaultRootWindow(display), x, y, unsigned(width),
                          unsigned(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                          CWOverrideRedirect | CWBackPixel, &attributes);
        XSelectInput(display, window, ExposureMask);
        XMapRaised(display, window);
        XEvent event;
        XWindowEvent(display, window, ExposureMask, &event); // drawn once it is exposed
        XSync(display, False);
        return window;
    }

    Display *display;
};

void run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    ASSERT_TRUE(process.waitForFinished(20000)) << program.toStdString();
    ASSERT_EQ(process.exitCode(), 0) << program.toStdString();
}

// Our own window, in one colour, placed where the window manager puts it.
std::unique_ptr<QWidget> ourWindow(const QRect &geometry, const QColor &colour)
{
    auto window = std::make_unique<QWidget>();
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, colour);
    window->setPalette(palette);
    window->setAutoFillBackground(true);
    window->setGeometry(geometry);
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    return window;
}

QImage pictureOf(const ScreenSnapshot &snapshot)
{
    const std::string jpeg = base64Decode(snapshot.jpegBase64).value_or("");
    return QImage::fromData(QByteArray::fromStdString(jpeg), "JPEG");
}

// The picture's pixel that shows the global y-down point `point` of a screen whose y-down
// frame is `frame`.
QColor pictureAt(const QImage &picture, const QRect &frame, QPoint point)
{
    const double x = (point.x() - frame.x()) * double(picture.width()) / frame.width();
    const double y = (point.y() - frame.y()) * double(picture.height()) / frame.height();
    return picture.pixelColor(int(x), int(y));
}

void movePointer(Point to)
{
    sharedDesktop()->post(InputEvent::mouse(InputEvent::Type::mouseMoved, to));
}

} // namespace

TEST(ScreenCaptureDesktop, OurWindowsAreLeftOutOfThePictureAndStayOnScreen)
{
    std::shared_ptr<X11Desktop> desktop = sharedDesktop(); // before any window of ours shows
    XConnection x;
    ASSERT_TRUE(x.display);
    run(QStringLiteral("xsetroot"), {QStringLiteral("-solid"), QStringLiteral("#00ff00")});
    const Window foreign = x.foreignWindow(1300, 150, 300, 300, 0x0000ff);
    const std::unique_ptr<QWidget> ours = ourWindow(QRect(300, 300, 600, 400), Qt::magenta);
    movePointer({1900, 1070});
    const QPoint inside = ours->geometry().center();
    ASSERT_TRUE(near(x.rootPixel(inside.x(), inside.y()), kMagenta));

    ScreenCapture capture(desktop);
    const ScreenSnapshot snapshot = qttest::awaitTask(capture.captureScreenUnderCursor());
    const std::string jpeg = base64Decode(snapshot.jpegBase64).value_or("");
    QFile file(qttest::outputPath(QStringLiteral("screen-capture.jpg")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(jpeg.data(), qint64(jpeg.size()));
    file.close();

    const QImage picture = pictureOf(snapshot);
    ASSERT_EQ(picture.size(), QSize(1568, 882));
    EXPECT_EQ(snapshot.mapping.pixelSize, (Size{1568, 882}));
    EXPECT_EQ(snapshot.mapping.screenFrame, Rect(0, 0, 1920, 1080));
    const QRect screen(0, 0, 1920, 1080);
    EXPECT_TRUE(near(pictureAt(picture, screen, inside), kGreen));
    EXPECT_TRUE(near(pictureAt(picture, screen, ours->frameGeometry().topLeft() + QPoint(2, 2)),
                     kGreen)); // the window manager's frame too
    EXPECT_TRUE(near(pictureAt(picture, screen, {1450, 300}), kBlue));
    EXPECT_TRUE(near(pictureAt(picture, screen, {100, 1000}), kGreen));

    // The window is back as it was, without having to draw itself again.
    EXPECT_TRUE(near(x.rootPixel(inside.x(), inside.y()), kMagenta));

    // The computer controller's screenshots leave it out as well.
    ComputerController controller(desktop, desktop);
    const DisplayGeometry geometry = controller.ensureGeometry();
    const std::string shot = base64Decode(controller.screenshot().base64).value_or("");
    const QImage controllerPicture = QImage::fromData(QByteArray::fromStdString(shot), "JPEG");
    const auto [shotX, shotY] = geometry.toShot({double(inside.x()), double(inside.y())});
    EXPECT_TRUE(near(controllerPicture.pixelColor(int(shotX), int(shotY)), kGreen));

    XDestroyWindow(x.display, foreign);
    XSync(x.display, False);
}

TEST(ScreenCaptureDesktop, TheMonitorUnderThePointerIsCapturedWithItsFrame)
{
    std::shared_ptr<X11Desktop> desktop = sharedDesktop();
    XConnection x;
    ASSERT_TRUE(x.display);
    const Window root = DefaultRootWindow(x.display);
    const Window foreign = x.foreignWindow(1200, 200, 300, 300, 0x0000ff);

    // Two monitors side by side on the one screen: the primary left half, a shorter right one.
    int count = 0;
    XRRMonitorInfo *existing = XRRGetMonitors(x.display, root, True, &count);
    ASSERT_GT(count, 0);
    const RROutput output = existing[0].noutput > 0 ? existing[0].outputs[0] : 0;
    XRRFreeMonitors(existing);
    XRRMonitorInfo *left = XRRAllocateMonitor(x.display, output ? 1 : 0);
    left->name = XInternAtom(x.display, "ONDRIX-TEST-LEFT", False);
    left->primary = True;
    left->width = 960;
    left->height = 1080;
    left->mwidth = 254;
    left->mheight = 286;
    if (output)
        left->outputs[0] = output;
    XRRMonitorInfo *right = XRRAllocateMonitor(x.display, 0);
    right->name = XInternAtom(x.display, "ONDRIX-TEST-RIGHT", False);
    right->x = 960;
    right->width = 960;
    right->height = 800;
    right->mwidth = 254;
    right->mheight = 211;
    XRRSetMonitor(x.display, root, left);
    XRRSetMonitor(x.display, root, right);
    XSync(x.display, False);
    ASSERT_TRUE(qttest::processEventsUntil([] { return QGuiApplication::screens().size() == 2; }));

    movePointer({1700, 700});
    ScreenCapture capture(desktop);
    const ScreenSnapshot snapshot = qttest::awaitTask(capture.captureScreenUnderCursor());
    EXPECT_EQ(snapshot.mapping.screenFrame, Rect(960, 280, 960, 800));
    EXPECT_EQ(snapshot.mapping.pixelSize, (Size{960, 800}));
    const QImage picture = pictureOf(snapshot);
    ASSERT_EQ(picture.size(), QSize(960, 800));
    EXPECT_TRUE(near(pictureAt(picture, QRect(960, 0, 960, 800), {1350, 350}), kBlue));

    movePointer({100, 700});
    const ScreenSnapshot primary = qttest::awaitTask(capture.captureScreenUnderCursor());
    EXPECT_EQ(primary.mapping.screenFrame, Rect(0, 0, 960, 1080));

    XRRDeleteMonitor(x.display, root, left->name);
    XRRDeleteMonitor(x.display, root, right->name);
    XRRFreeMonitors(left);
    XRRFreeMonitors(right);
    XDestroyWindow(x.display, foreign);
    XSync(x.display, False);
    EXPECT_TRUE(qttest::processEventsUntil([] { return QGuiApplication::screens().size() == 1; }));
}
