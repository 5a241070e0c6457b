#include "Platform/X11/XImagePixels.h"

#include <X11/Xutil.h>
#include <bit>
#include <cstdint>
#include <cstring>

namespace ondrix {

namespace {

// Components of a pixel by the visual's masks, widened or narrowed to 8 bits.
struct Channel
{
    unsigned long mask = 0;
    int shift = 0;
    unsigned long maximum = 1;

    explicit Channel(unsigned long m) : mask(m)
    {
        if (mask == 0)
            return;
        shift = std::countr_zero(mask);
        maximum = mask >> shift;
    }

    uint8_t value(unsigned long pixel) const
    {
        if (mask == 0)
            return 0;
        return static_cast<uint8_t>(((pixel & mask) >> shift) * 255 / maximum);
    }
};

// One row of 32-bit little-endian pixels 0x00RRGGBB as R, G, B bytes. Four pixels at a time
// become three 32-bit words, which keeps a 1080p picture at a few milliseconds.
void rgbFromBGRX(const uint8_t *in, uint8_t *out, int width)
{
    int x = 0;
    for (; x + 4 <= width; x += 4, in += 16, out += 12) {
        uint32_t p[4];
        std::memcpy(p, in, sizeof p);
        const auto r = [&](int i) { return (p[i] >> 16) & 0xff; };
        const auto g = [&](int i) { return (p[i] >> 8) & 0xff; };
        const auto b = [&](int i) { return p[i] & 0xff; };
        const uint32_t words[3] = {
            r(0) | g(0) << 8 | b(0) << 16 | r(1) << 24,
            g(1) | b(1) << 8 | r(2) << 16 | g(2) << 24,
            b(2) | r(3) << 8 | g(3) << 16 | b(3) << 24,
        };
        // Bytes in memory order on this little-endian layout.
        std::memcpy(out, words, sizeof words);
    }
    for (; x < width; ++x, in += 4, out += 3) {
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
    }
}

} // namespace

void readPixels(XImage *image, const PixelMasks &masks, RGBImage &picture)
{
    picture.width = image->width;
    picture.height = image->height;
    // Every byte is written below; memory already there is used again as it is.
    picture.pixels.resize(size_t(picture.width) * picture.height * 3);
    const bool direct = std::endian::native == std::endian::little && image->bits_per_pixel == 32 &&
                        image->byte_order == LSBFirst && masks.red == 0xff0000 &&
                        masks.green == 0xff00 && masks.blue == 0xff;
    const Channel red(masks.red), green(masks.green), blue(masks.blue);
    for (int y = 0; y < picture.height; ++y) {
        uint8_t *out = picture.pixel(0, y);
        if (direct) {
            const auto *row =
                reinterpret_cast<const uint8_t *>(image->data) + size_t(y) * image->bytes_per_line;
            rgbFromBGRX(row, out, picture.width);
            continue;
        }
        for (int x = 0; x < picture.width; ++x, out += 3) {
            const unsigned long pixel = XGetPixel(image, x, y);
            out[0] = red.value(pixel);
            out[1] = green.value(pixel);
            out[2] = blue.value(pixel);
        }
    }
}

} // namespace ondrix
