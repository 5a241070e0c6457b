#pragma once
// Turning a captured picture into what the model receives: shrunk to the screenshot size by area
// averaging (every source pixel contributes in proportion to the area it covers, so thin lines
// and text stay visible instead of being skipped) and encoded as JPEG with libjpeg-turbo.
// Pure functions; thread-safe.

#include "Platform/ScreenCapturer.h"

#include <string>

namespace ondrix {

// The picture resampled to `width` x `height` (each at least 1) by area averaging. An empty
// source gives a black picture of that size.
RGBImage scaleAreaAverage(const RGBImage &source, int width, int height);
// The same into `into`, whose memory is used again where it is large enough. `into` must not be
// `source`.
void scaleAreaAverage(const RGBImage &source, int width, int height, RGBImage &into);

// JPEG bytes of the picture at `quality` (1...100, 4:2:0 subsampling); empty when it cannot be
// encoded.
std::string encodeJPEG(const RGBImage &image, int quality);

} // namespace ondrix
