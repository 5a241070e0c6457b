#include "OndrixCore/Foundation/UTF8.h"

namespace ondrix {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool inRange(unsigned char c, unsigned char low, unsigned char high)
{
    return c >= low && c <= high;
}

} // namespace

UTF8Sequence utf8SequenceAt(std::string_view bytes, size_t at)
{
    const auto lead = static_cast<unsigned char>(bytes[at]);
    if (lead < 0x80)
        return {1, true};
    // The allowed range of the second byte depends on the lead byte (this is what rules out
    // overlong forms, surrogates and values above U+10FFFF); later bytes are 80..BF.
    size_t length = 0;
    unsigned char secondLow = 0x80, secondHigh = 0xBF;
    if (inRange(lead, 0xC2, 0xDF)) {
        length = 2;
    } else if (lead == 0xE0) {
        length = 3;
        secondLow = 0xA0;
    } else if (inRange(lead, 0xE1, 0xEC) || inRange(lead, 0xEE, 0xEF)) {
        length = 3;
    } else if (lead == 0xED) {
        length = 3;
        secondHigh = 0x9F;
    } else if (lead == 0xF0) {
        length = 4;
        secondLow = 0x90;
    } else if (inRange(lead, 0xF1, 0xF3)) {
        length = 4;
    } else if (lead == 0xF4) {
        length = 4;
        secondHigh = 0x8F;
    }
    if (length == 0)
        return {1, false}; // a byte that never starts a sequence
    size_t valid = 1;
    while (valid < length && at + valid < bytes.size()) {
        const auto c = static_cast<unsigned char>(bytes[at + valid]);
        const bool ok = valid == 1 ? inRange(c, secondLow, secondHigh) : inRange(c, 0x80, 0xBF);
        if (!ok)
            break;
        ++valid;
    }
    return {valid, valid == length};
}

std::string decodeUTF8Lossy(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            out.push_back(static_cast<char>(lead));
            ++i;
            continue;
        }
        const UTF8Sequence sequence = utf8SequenceAt(bytes, i);
        if (sequence.wellFormed)
            out.append(bytes.substr(i, sequence.length));
        else
            out += kReplacement;
        i += sequence.length;
    }
    return out;
}

bool isValidUTF8(std::string_view bytes)
{
    return decodeUTF8Lossy(bytes) == bytes;
}

std::u32string codePoints(std::string_view bytes)
{
    const std::string valid = decodeUTF8Lossy(bytes);
    std::u32string scalars;
    scalars.reserve(valid.size());
    for (size_t i = 0; i < valid.size();) {
        const auto lead = static_cast<unsigned char>(valid[i]);
        // Well-formed by construction: the lead byte gives the length.
        const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t value = length == 1   ? lead
                         : length == 2 ? (lead & 0x1F)
                         : length == 3 ? (lead & 0x0F)
                                       : (lead & 0x07);
        for (size_t k = 1; k < length; ++k)
            value = (value << 6) | (static_cast<unsigned char>(valid[i + k]) & 0x3F);
        scalars.push_back(value);
        i += length;
    }
    return scalars;
}

void appendUTF8(std::string &out, char32_t c)
{
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        c = 0xFFFD;
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

} // namespace ondrix
