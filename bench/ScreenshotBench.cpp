// A screenshot as the agent takes one at every computer-control step: a 1920x1080 display
// captured, shrunk to the model's size by area averaging, encoded as JPEG and base64. Runs on a
// virtual X server (xvfb-run) whose screen shows a desktop-like picture: text lines, a photo,
// flat panels. The parts are measured alone too, to show where the time goes.

#include "OndrixSystem/Computer/ComputerController.h"
#include "OndrixSystem/Computer/ScreenshotEncoding.h"
#include "Platform/X11/X11Desktop.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>

using namespace ondrix;

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// 0x00RRGGBB of a desktop: a pale background, a window with a dark title bar and lines of
// glyph-like marks, and a photo-like area of smooth colour with noise.
uint32_t desktopPixel(int x, int y, std::mt19937 &random)
{
    const bool inWindow = x > 160 && x < 1300 && y > 90 && y < 980;
    if (inWindow && y < 122)
        return 0x2b2d31;
    if (inWindow) {
        const int line = (y - 122) % 22;
        const bool glyphRow = line > 5 && line < 18 && x < 1200;
        if (glyphRow && ((x / 7 + y / 22) % 9 != 0) && (random() % 3 == 0))
            return 0x202020;
        return 0xfafafa;
    }
    if (x > 1360 && x < 1860 && y > 200 && y < 700) {
        const double u = (x - 1360) / 500.0, v = (y - 200) / 500.0;
        const int noise = int(random() % 24);
        const int r = std::min(255, int(120 + 100 * std::sin(6 * u)) + noise);
        const int g = std::min(255, int(90 + 120 * v) + noise);
        const int b = std::min(255, int(160 + 80 * std::cos(5 * u * v)) + noise);
        return uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
    }
    return 0xd8dee9;
}

// Paints the root window of the display once, before the benchmarks run.
void paintDesktop()
{
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "ScreenshotBench needs an X display (run it under xvfb-run).\n");
        std::exit(1);
    }
    const int screen = DefaultScreen(display);
    const Window root = RootWindow(display, screen);
    XImage *image = XCreateImage(display, DefaultVisual(display, screen),
                                 unsigned(DefaultDepth(display, screen)), ZPixmap, 0, nullptr,
                                 kWidth, kHeight, 32, 0);
    image->data = static_cast<char *>(std::malloc(size_t(image->bytes_per_line) * kHeight));
    std::mt19937 random(18);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x)
            XPutPixel(image, x, y, desktopPixel(x, y, random));
    }
    const GC gc = XCreateGC(display, root, 0, nullptr);
    XPutImage(display, root, gc, image, 0, 0, 0, 0, kWidth, kHeight);
    XSync(display, False);
    XFreeGC(display, gc);
    XDestroyImage(image);
    XCloseDisplay(display);
}

std::shared_ptr<X11Desktop> desktop()
{
    static const std::shared_ptr<X11Desktop> value = [] {
        paintDesktop();
        return std::make_shared<X11Desktop>();
    }();
    return value;
}

Size shotSize()
{
    return DisplayGeometry::shotSizeFor({kWidth, kHeight}, DisplayGeometry::kMaxLongEdge,
                                        DisplayGeometry::kMaxPixels);
}

RGBImage capturedScreen()
{
    const auto screen = desktop();
    const std::vector<DisplayInfo> displays = screen->displays();
    return screen->capture(displays.at(0).displayID, Rect{{0, 0}, {kWidth, kHeight}});
}

void BM_Screenshot(benchmark::State &state)
{
    const auto screen = desktop();
    ComputerController controller(screen, screen);
    for (auto _ : state) {
        const ToolResultContent shot = controller.screenshot();
        benchmark::DoNotOptimize(shot.base64.data());
    }
}
BENCHMARK(BM_Screenshot)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Capture(benchmark::State &state)
{
    for (auto _ : state) {
        const RGBImage picture = capturedScreen();
        benchmark::DoNotOptimize(picture.pixels.data());
    }
}
BENCHMARK(BM_Capture)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Scale(benchmark::State &state)
{
    const RGBImage picture = capturedScreen();
    const Size size = shotSize();
    for (auto _ : state) {
        const RGBImage scaled =
            scaleAreaAverage(picture, int(std::lround(size.width)), int(std::lround(size.height)));
        benchmark::DoNotOptimize(scaled.pixels.data());
    }
}
BENCHMARK(BM_Scale)->Unit(benchmark::kMillisecond);

void BM_EncodeJPEG(benchmark::State &state)
{
    const Size size = shotSize();
    const RGBImage scaled = scaleAreaAverage(capturedScreen(), int(std::lround(size.width)),
                                             int(std::lround(size.height)));
    for (auto _ : state) {
        const std::string jpeg = encodeJPEG(scaled, 75);
        benchmark::DoNotOptimize(jpeg.data());
    }
}
BENCHMARK(BM_EncodeJPEG)->Unit(benchmark::kMillisecond);

} // namespace
