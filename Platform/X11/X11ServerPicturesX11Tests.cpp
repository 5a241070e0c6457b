// Pictures kept by a real X server (xvfb-run): they are shown in a window of the test's own with
// an alpha channel, and read back from it through the test's own connection.

#include "Platform/X11/X11ServerPictures.h"

// GoogleTest before Xlib: Xlib defines macros (None, Bool) that clash with its names.
// clang-format off
#include <gtest/gtest.h>
#include "tests/support/OwnDisplay.h"
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// clang-format on

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

using namespace ondrix;

namespace {

constexpr int kWidth = 8;
constexpr int kHeight = 6;

class Desktop
{
public:
    // A mapped window outside the window manager, 32 bits deep (with alpha) or of the root's
    // depth; 0 when the server has no 32-bit visual.
    Window window(bool alpha)
    {
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        if (!alpha) {
            return map(XCreateWindow(m_display, DefaultRootWindow(m_display), 0, 0, 100, 100, 0,
                                     CopyFromParent, InputOutput, CopyFromParent,
                                     CWOverrideRedirect, &attributes));
        }
        XVisualInfo visual{};
        if (!XMatchVisualInfo(m_display, DefaultScreen(m_display), 32, TrueColor, &visual))
            return 0;
        attributes.colormap =
            XCreateColormap(m_display, DefaultRootWindow(m_display), visual.visual, AllocNone);
        return map(XCreateWindow(m_display, DefaultRootWindow(m_display), 200, 0, 100, 100, 0, 32,
                                 InputOutput, visual.visual,
                                 CWOverrideRedirect | CWColormap | CWBorderPixel | CWBackPixel,
                                 &attributes));
    }

    // The window's pixels in a rectangle, row by row, once they are `awaited` or after a while
    // (the copies on the other connection are not waited for).
    std::vector<std::uint32_t> pixels(Window window, int x, int y,
                                      const std::vector<std::uint32_t> &awaited) const
    {
        std::vector<std::uint32_t> seen;
        for (int attempt = 0; attempt < 200 && seen != awaited; ++attempt) {
            if (attempt > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            seen.clear();
            XImage *image = XGetImage(m_display, window, x, y, kWidth, kHeight, AllPlanes, ZPixmap);
            if (!image)
                return seen;
            for (int row = 0; row < kHeight; ++row) {
                for (int column = 0; column < kWidth; ++column)
                    seen.push_back(std::uint32_t(XGetPixel(image, column, row)));
            }
            XDestroyImage(image);
        }
        return seen;
    }

private:
    Window map(Window window)
    {
        XMapRaised(m_display, window);
        XSync(m_display, False);
        return window;
    }

    test::OwnDisplay m_connection;
    Display *const m_display = m_connection.get();
};

// Premultiplied pixels of a picture, each different, half-transparent.
std::vector<std::uint32_t> picture(std::uint32_t seed)
{
    std::vector<std::uint32_t> pixels;
    for (int i = 0; i < kWidth * kHeight; ++i)
        pixels.push_back(0x80000000u | ((seed + std::uint32_t(i)) & 0x7f) << 16 | 0x2000u | 0x10u);
    return pixels;
}

} // namespace

TEST(X11ServerPictures, ShowsEachKeptPictureInAWindowWithAlphaWhereAsked)
{
    Desktop desktop;
    const Window window = desktop.window(true);
    ASSERT_NE(window, 0u) << "the server has no 32-bit visual";
    X11ServerPictures pictures;

    const std::vector<std::uint32_t> first = picture(1);
    const std::vector<std::uint32_t> second = picture(40);
    const auto firstID = pictures.keep(window, first.data(), kWidth, kHeight, kWidth * 4);
    const auto secondID = pictures.keep(window, second.data(), kWidth, kHeight, kWidth * 4);
    ASSERT_NE(firstID, 0u);
    ASSERT_NE(secondID, 0u);

    ASSERT_TRUE(pictures.show(window, firstID, 5, 7));
    EXPECT_EQ(desktop.pixels(window, 5, 7, first), first);
    // Shown again on the same place, the other picture replaces the first, alpha and all.
    ASSERT_TRUE(pictures.show(window, secondID, 5, 7));
    EXPECT_EQ(desktop.pixels(window, 5, 7, second), second);

    pictures.drop(firstID);
    EXPECT_FALSE(pictures.show(window, firstID, 5, 7));
    EXPECT_TRUE(pictures.show(window, secondID, 20, 20));
}

// A kept picture shown with another laid over it: each pixel of the upper one blended by its
// alpha, as RENDER's "over" blends premultiplied pixels (channel + under × (255 − alpha) / 255,
// rounded).
TEST(X11ServerPictures, ShowsAKeptPictureWithAnotherLaidOverIt)
{
    Desktop desktop;
    const Window window = desktop.window(true);
    ASSERT_NE(window, 0u) << "the server has no 32-bit visual";
    X11ServerPictures pictures;
    std::vector<std::uint32_t> under;
    for (int i = 0; i < kWidth * kHeight; ++i)
        under.push_back(0xff000000u | std::uint32_t(0x30 + i) << 16 | 0x9000u | std::uint32_t(i));
    const std::vector<std::uint32_t> over = picture(9);
    const auto underID = pictures.keep(window, under.data(), kWidth, kHeight, kWidth * 4);
    const auto overID = pictures.keep(window, over.data(), kWidth, kHeight, kWidth * 4);
    ASSERT_NE(underID, 0u);
    ASSERT_NE(overID, 0u);

    const auto multiply = [](std::uint32_t a, std::uint32_t b) {
        const std::uint32_t t = a * b + 0x80;
        return ((t >> 8) + t) >> 8;
    };
    std::vector<std::uint32_t> blended;
    for (std::size_t i = 0; i < under.size(); ++i) {
        const std::uint32_t alpha = over[i] >> 24;
        std::uint32_t pixel = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            const std::uint32_t channel =
                ((over[i] >> shift) & 0xff) + multiply((under[i] >> shift) & 0xff, 255 - alpha);
            pixel |= std::min(channel, 255u) << shift;
        }
        blended.push_back(pixel);
    }
    // Over what the window showed before, the picture under replaces it and the other blends.
    const std::vector<std::uint32_t> before = picture(60);
    const auto beforeID = pictures.keep(window, before.data(), kWidth, kHeight, kWidth * 4);
    ASSERT_TRUE(pictures.show(window, beforeID, 40, 40));
    EXPECT_EQ(desktop.pixels(window, 40, 40, before), before);
    ASSERT_TRUE(pictures.showLayered(window, underID, overID, 40, 40));
    EXPECT_EQ(desktop.pixels(window, 40, 40, blended), blended);
    ASSERT_TRUE(pictures.showLayered(window, underID, overID, 40, 40));
    EXPECT_EQ(desktop.pixels(window, 40, 40, blended), blended);

    pictures.drop(overID);
    EXPECT_FALSE(pictures.showLayered(window, underID, overID, 40, 40));
    const Window opaque = desktop.window(false);
    EXPECT_FALSE(pictures.showLayered(opaque, underID, beforeID, 0, 0));
}

TEST(X11ServerPictures, AWindowWithoutAlphaOrADisplayGetsNone)
{
    Desktop desktop;
    const std::vector<std::uint32_t> pixels = picture(1);
    X11ServerPictures pictures;
    EXPECT_EQ(pictures.keep(desktop.window(false), pixels.data(), kWidth, kHeight, kWidth * 4), 0u);

    X11ServerPictures elsewhere(std::string(":4242"));
    EXPECT_EQ(elsewhere.keep(1, pixels.data(), kWidth, kHeight, kWidth * 4), 0u);
    EXPECT_FALSE(elsewhere.show(1, 1, 0, 0));
    EXPECT_FALSE(elsewhere.showLayered(1, 1, 2, 0, 0));
}
