#include "OndrixSystem/Computer/ScreenshotEncoding.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <turbojpeg.h>

namespace ondrix {
namespace {

struct Tap
{
    int source;
    float weight;
};

// For each output index, the source indices its span covers and their share of it. The span of
// output i is [i * ratio, (i + 1) * ratio) in source units; weights sum to 1.
std::vector<std::vector<Tap>> taps(int sourceCount, int outputCount)
{
    std::vector<std::vector<Tap>> result(static_cast<size_t>(outputCount));
    const double ratio = double(sourceCount) / outputCount;
    for (int i = 0; i < outputCount; ++i) {
        const double begin = i * ratio;
        const double end = std::min(double(sourceCount), (i + 1) * ratio);
        const int first = std::min(sourceCount - 1, static_cast<int>(std::floor(begin)));
        const int last = std::min(sourceCount - 1, static_cast<int>(std::ceil(end)) - 1);
        double total = 0;
        for (int s = first; s <= std::max(first, last); ++s) {
            const double covered = std::min(end, s + 1.0) - std::max(begin, double(s));
            if (covered > 0) {
                result[size_t(i)].push_back({s, float(covered)});
                total += covered;
            }
        }
        if (result[size_t(i)].empty()) {
            result[size_t(i)].push_back({first, 1.0f});
            total = 1;
        }
        for (Tap &tap : result[size_t(i)])
            tap.weight = float(tap.weight / total);
    }
    return result;
}

} // namespace

RGBImage scaleAreaAverage(const RGBImage &source, int width, int height)
{
    RGBImage output;
    output.width = std::max(1, width);
    output.height = std::max(1, height);
    output.pixels.assign(size_t(output.width) * output.height * 3, 0);
    if (source.width <= 0 || source.height <= 0 ||
        source.pixels.size() < size_t(source.width) * source.height * 3)
        return output;

    // Two passes: columns first into a float buffer, then rows.
    const auto columnTaps = taps(source.width, output.width);
    const auto rowTaps = taps(source.height, output.height);
    std::vector<float> horizontal(size_t(output.width) * source.height * 3);
    for (int y = 0; y < source.height; ++y) {
        for (int x = 0; x < output.width; ++x) {
            float sum[3] = {0, 0, 0};
            for (const Tap &tap : columnTaps[size_t(x)]) {
                const uint8_t *pixel = source.pixel(tap.source, y);
                for (int k = 0; k < 3; ++k)
                    sum[k] += pixel[k] * tap.weight;
            }
            float *out = &horizontal[(size_t(y) * output.width + x) * 3];
            std::copy(sum, sum + 3, out);
        }
    }
    for (int y = 0; y < output.height; ++y) {
        for (int x = 0; x < output.width; ++x) {
            float sum[3] = {0, 0, 0};
            for (const Tap &tap : rowTaps[size_t(y)]) {
                const float *pixel = &horizontal[(size_t(tap.source) * output.width + x) * 3];
                for (int k = 0; k < 3; ++k)
                    sum[k] += pixel[k] * tap.weight;
            }
            uint8_t *out = output.pixel(x, y);
            for (int k = 0; k < 3; ++k)
                out[k] = static_cast<uint8_t>(std::clamp(std::lround(sum[k]), 0L, 255L));
        }
    }
    return output;
}

std::string encodeJPEG(const RGBImage &image, int quality)
{
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() < size_t(image.width) * image.height * 3)
        return {};
    const std::unique_ptr<void, int (*)(tjhandle)> encoder(tjInitCompress(), tjDestroy);
    if (!encoder)
        return {};
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    const int status = tjCompress2(encoder.get(), image.pixels.data(), image.width, image.width * 3,
                                   image.height, TJPF_RGB, &buffer, &size, TJSAMP_420,
                                   std::clamp(quality, 1, 100), TJFLAG_ACCURATEDCT);
    std::string bytes;
    if (status == 0 && buffer)
        bytes.assign(reinterpret_cast<const char *>(buffer), size);
    tjFree(buffer);
    return bytes;
}

} // namespace ondrix
