#include "OndrixSystem/Computer/ScreenshotEncoding.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <turbojpeg.h>
#include <utility>
#include <vector>

using namespace ondrix;

namespace {

RGBImage solid(int width, int height, uint8_t r, uint8_t g, uint8_t b)
{
    RGBImage image;
    image.width = width;
    image.height = height;
    for (int i = 0; i < width * height; ++i)
        image.pixels.insert(image.pixels.end(), {r, g, b});
    return image;
}

RGBImage decodeJPEG(const std::string &bytes)
{
    RGBImage image;
    tjhandle decoder = tjInitDecompress();
    int subsampling = 0, colorspace = 0;
    auto *data = reinterpret_cast<const unsigned char *>(bytes.data());
    if (tjDecompressHeader3(decoder, data, bytes.size(), &image.width, &image.height, &subsampling,
                            &colorspace) == 0) {
        image.pixels.resize(size_t(image.width) * image.height * 3);
        tjDecompress2(decoder, data, bytes.size(), image.pixels.data(), image.width, 0,
                      image.height, TJPF_RGB, 0);
    }
    tjDestroy(decoder);
    return image;
}

} // namespace

TEST(ScreenshotEncoding, AreaAveragingKeepsEveryPixelsShare)
{
    // Stripes one pixel wide, black and white: sampling would pick one colour, averaging gives
    // grey everywhere.
    RGBImage stripes = solid(4, 2, 0, 0, 0);
    for (int y = 0; y < 2; ++y) {
        for (int x = 1; x < 4; x += 2)
            std::fill_n(stripes.pixel(x, y), 3, 255);
    }
    const RGBImage half = scaleAreaAverage(stripes, 2, 1);
    ASSERT_EQ(half.width, 2);
    ASSERT_EQ(half.height, 1);
    for (uint8_t channel : half.pixels)
        EXPECT_NEAR(channel, 128, 1);

    // A ratio that is not whole: 3 -> 2 gives each output 1.5 source pixels.
    RGBImage ramp = solid(3, 1, 0, 0, 0);
    ramp.pixel(1, 0)[0] = 90;
    ramp.pixel(2, 0)[0] = 180;
    const RGBImage two = scaleAreaAverage(ramp, 2, 1);
    EXPECT_EQ(two.pixel(0, 0)[0], 30);  // (0 * 1 + 90 * 0.5) / 1.5
    EXPECT_EQ(two.pixel(1, 0)[0], 150); // (90 * 0.5 + 180 * 1) / 1.5
}

TEST(ScreenshotEncoding, SameSizeAndEnlargingKeepColours)
{
    const RGBImage source = solid(5, 3, 10, 200, 30);
    for (auto [w, h] : {std::pair{5, 3}, {7, 4}, {1, 1}}) {
        const RGBImage scaled = scaleAreaAverage(source, w, h);
        ASSERT_EQ(scaled.pixels.size(), size_t(w) * h * 3);
        EXPECT_EQ(scaled.pixel(w - 1, h - 1)[1], 200);
    }
}

TEST(ScreenshotEncoding, AreaAveragingMatchesTheExactAverageAtAnyRatio)
{
    // Each output pixel against the exact average, in doubles, of the source area it covers:
    // shrinking by whole and fractional ratios (the 1920 -> 1430 of a full screenshot among
    // them), many source pixels into one, enlarging, and the edges of the picture.
    struct Case
    {
        int sourceWidth, sourceHeight, width, height;
    };
    const Case cases[] = {
        {300, 200, 223, 149}, {97, 61, 40, 23}, {64, 64, 64, 64}, {64, 48, 32, 24},
        {10, 3, 7, 4},        {5, 5, 1, 1},     {1, 1, 3, 2},     {1000, 3, 7, 1},
        {3, 1000, 2, 9},      {17, 13, 16, 12},
    };
    // Shares of the source indices that the span of output i covers along one axis.
    const auto coverage = [](int sourceCount, int outputCount, int i) {
        const double ratio = double(sourceCount) / outputCount;
        const double begin = i * ratio, end = std::min<double>(sourceCount, (i + 1) * ratio);
        std::vector<std::pair<int, double>> shares;
        for (int s = 0; s < sourceCount; ++s) {
            const double covered = std::min(end, s + 1.0) - std::max(begin, double(s));
            if (covered > 1e-12)
                shares.emplace_back(s, covered / (end - begin));
        }
        return shares;
    };
    std::mt19937 random(7);
    for (const Case &c : cases) {
        RGBImage source = solid(c.sourceWidth, c.sourceHeight, 0, 0, 0);
        for (uint8_t &channel : source.pixels)
            channel = static_cast<uint8_t>(random() % 256);
        const RGBImage scaled = scaleAreaAverage(source, c.width, c.height);
        ASSERT_EQ(scaled.pixels.size(), size_t(c.width) * c.height * 3);
        double worst = 0;
        for (int y = 0; y < c.height; ++y) {
            const auto rows = coverage(c.sourceHeight, c.height, y);
            for (int x = 0; x < c.width; ++x) {
                const auto columns = coverage(c.sourceWidth, c.width, x);
                for (int k = 0; k < 3; ++k) {
                    double exact = 0;
                    for (const auto &[sy, wy] : rows) {
                        for (const auto &[sx, wx] : columns)
                            exact += wy * wx * source.pixel(sx, sy)[k];
                    }
                    worst = std::max(worst, std::fabs(scaled.pixel(x, y)[k] - exact));
                }
            }
        }
        // Rounded to the nearest level, give or take the fixed point's tiny error.
        EXPECT_LT(worst, 0.55) << c.sourceWidth << "x" << c.sourceHeight << " -> " << c.width << "x"
                               << c.height;
    }
}

TEST(ScreenshotEncoding, JPEGDecodesToTheSameSizeAndColour)
{
    const std::string jpeg = encodeJPEG(solid(33, 17, 30, 160, 90), 75);
    ASSERT_FALSE(jpeg.empty());
    const RGBImage decoded = decodeJPEG(jpeg);
    EXPECT_EQ(decoded.width, 33);
    EXPECT_EQ(decoded.height, 17);
    const uint8_t *pixel = decoded.pixel(16, 8);
    EXPECT_NEAR(pixel[0], 30, 4);
    EXPECT_NEAR(pixel[1], 160, 4);
    EXPECT_NEAR(pixel[2], 90, 4);
    EXPECT_TRUE(encodeJPEG(RGBImage{}, 75).empty());
}
