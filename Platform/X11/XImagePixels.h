#pragma once
// Pixels of an image read from the X server as R, G, B bytes. The common 24-bit visual in 32-bit
// little-endian pixels is converted four pixels at a time; any other layout goes through Xlib's
// general pixel reader with the visual's masks. Pure functions.

#include "Platform/ScreenCapturer.h"

#include <X11/Xlib.h>

namespace ondrix {

// The colour masks of the drawable's visual: an image of a pixmap carries none of its own.
struct PixelMasks
{
    unsigned long red = 0;
    unsigned long green = 0;
    unsigned long blue = 0;
};

// Writes every pixel of `image` into `picture`, which is resized to the image's size; memory the
// picture already holds is used again.
void readPixels(XImage *image, const PixelMasks &masks, RGBImage &picture);

} // namespace ondrix
