#include "OndrixSystem/Computer/ScreenshotEncoding.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <memory>
#include <turbojpeg.h>
#include <utility>
#include <vector>

namespace ondrix {
namespace {

// Four floats that the compiler keeps in one vector register: a pixel's three channels and one
// lane to spare; and the same as integers and bytes.
using Float4 = float __attribute__((vector_size(16)));
using Int4 = int32_t __attribute__((vector_size(16)));

// The four lanes truncated to bytes (each is within 0...255.5).
uint32_t truncatedBytes(Float4 lanes)
{
#ifdef __SSE2__
    const __m128i integers = _mm_cvttps_epi32(__m128(lanes));
    const __m128i words = _mm_packs_epi32(integers, integers);
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
#else
    const Int4 integers = __builtin_convertvector(lanes, Int4);
    uint32_t bytes = 0;
    for (int lane = 0; lane < 4; ++lane)
        reinterpret_cast<uint8_t *>(&bytes)[lane] = static_cast<uint8_t>(integers[lane]);
    return bytes;
#endif
}

// For each output index along one axis: the first source index it reads and the weights of
// `count` consecutive source indices from there (zero past the span it covers). The span of
// output i is [i * ratio, (i + 1) * ratio) in source units; every source index contributes in
// proportion to the part of it the span covers, and the weights of an output sum to 1.
struct Taps
{
    int count = 1;
    std::vector<int> first;
    std::vector<float> weights; // count per output index
};

Taps taps(int sourceCount, int outputCount)
{
    const double ratio = double(sourceCount) / outputCount;
    std::vector<std::vector<std::pair<int, double>>> spans(static_cast<size_t>(outputCount));
    int count = 1;
    for (int i = 0; i < outputCount; ++i) {
        const double begin = i * ratio;
        const double end = std::min(double(sourceCount), (i + 1) * ratio);
        const int first = std::min(sourceCount - 1, static_cast<int>(std::floor(begin)));
        const int last = std::min(sourceCount - 1, static_cast<int>(std::ceil(end)) - 1);
        auto &span = spans[size_t(i)];
        for (int s = first; s <= std::max(first, last); ++s) {
            const double covered = std::min(end, s + 1.0) - std::max(begin, double(s));
            if (covered > 0)
                span.emplace_back(s, covered);
        }
        if (span.empty())
            span.emplace_back(first, 1.0);
        count = std::max(count, span.back().first - span.front().first + 1);
    }

    Taps result;
    result.count = count;
    result.first.resize(size_t(outputCount));
    result.weights.assign(size_t(outputCount) * size_t(count), 0.0f);
    for (int i = 0; i < outputCount; ++i) {
        const auto &span = spans[size_t(i)];
        double total = 0;
        for (const auto &[index, covered] : span)
            total += covered;
        // Every output reads `count` indices; near the end it starts earlier so as to stay
        // inside the source, with zero weights in front.
        const int first = std::min(span.front().first, sourceCount - count);
        result.first[size_t(i)] = first;
        for (const auto &[index, covered] : span)
            result.weights[size_t(i) * size_t(count) + size_t(index - first)] =
                float(covered / total);
    }
    return result;
}

// One output row's vertical average of `count` source rows, every channel of the row. Plain
// loops over whole rows, which the compiler turns into vector instructions.
void averageRows(const uint8_t *const *rows, const float *weights, int count, size_t length,
                 float *out)
{
    bool first = true;
    for (int t = 0; t < count; ++t) {
        const float weight = weights[t];
        if (weight == 0)
            continue;
        const uint8_t *row = rows[t];
        if (first) {
            for (size_t k = 0; k < length; ++k)
                out[k] = weight * float(row[k]);
            first = false;
        } else {
            for (size_t k = 0; k < length; ++k)
                out[k] += weight * float(row[k]);
        }
    }
}

// The horizontal average of one averaged row into output pixels, rounded to 8 bits: the three
// channels of a pixel at once. `Count` is the number of taps when known at compile time (the
// common ratios), 0 when not. `row` holds one float more than the row, so that the last pixel
// can be read as four.
template <int Count>
void averageColumns(const float *row, const Taps &columns, uint8_t *out, int width)
{
    const int count = Count > 0 ? Count : columns.count;
    for (int x = 0; x < width; ++x) {
        const float *pixel = row + size_t(columns.first[size_t(x)]) * 3;
        const float *weights = &columns.weights[size_t(x) * size_t(count)];
        Float4 sum = {0.5f, 0.5f, 0.5f, 0.5f}; // rounds to nearest below
        for (int t = 0; t < count; ++t) {
            Float4 channels;
            std::memcpy(&channels, pixel + 3 * t, sizeof channels);
            sum += weights[t] * channels;
        }
        // Weights sum to 1, so each channel is within [0.5, 255.5]: truncation rounds it.
        const uint32_t bytes = truncatedBytes(sum);
        // Four bytes at once, lanes in memory order; the spare one is overwritten by the next
        // pixel, and not written past the last.
        if (x + 1 < width)
            std::memcpy(out + 3 * x, &bytes, 4);
        else
            std::memcpy(out + 3 * x, &bytes, 3);
    }
}

} // namespace

RGBImage scaleAreaAverage(const RGBImage &source, int width, int height)
{
    RGBImage output;
    scaleAreaAverage(source, width, height, output);
    return output;
}

void scaleAreaAverage(const RGBImage &source, int width, int height, RGBImage &output)
{
    output.width = std::max(1, width);
    output.height = std::max(1, height);
    // Every row is written below; memory already there is used again as it is.
    output.pixels.resize(size_t(output.width) * output.height * 3);
    if (source.width <= 0 || source.height <= 0 ||
        source.pixels.size() < size_t(source.width) * source.height * 3) {
        std::fill(output.pixels.begin(), output.pixels.end(), uint8_t(0));
        return;
    }

    // Separable: each output row is the weighted sum of a few source rows, then each output
    // pixel the weighted sum of a few pixels of that row. Only one row is held in between.
    const Taps columns = taps(source.width, output.width);
    const Taps rows = taps(source.height, output.height);
    const size_t length = size_t(source.width) * 3;
    std::vector<float> averaged(length + 1);
    std::vector<const uint8_t *> sourceRows(size_t(rows.count));
    for (int y = 0; y < output.height; ++y) {
        for (int t = 0; t < rows.count; ++t)
            sourceRows[size_t(t)] = source.pixel(0, rows.first[size_t(y)] + t);
        averageRows(sourceRows.data(), &rows.weights[size_t(y) * size_t(rows.count)], rows.count,
                    length, averaged.data());
        uint8_t *out = output.pixel(0, y);
        switch (columns.count) {
        case 1:
            averageColumns<1>(averaged.data(), columns, out, output.width);
            break;
        case 2:
            averageColumns<2>(averaged.data(), columns, out, output.width);
            break;
        case 3:
            averageColumns<3>(averaged.data(), columns, out, output.width);
            break;
        default:
            averageColumns<0>(averaged.data(), columns, out, output.width);
            break;
        }
    }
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
