#pragma once
// One picture of the display under the pointer, as the model receives it, with the mapping from
// its pixels back to screen points. An immutable plain value; safe to copy between threads.

#include "OndrixCore/Foundation/Date.h"
#include "OndrixCore/Screen/ScreenMapping.h"

#include <string>

namespace ondrix {

struct ScreenSnapshot
{
    std::string jpegBase64; // standard Base64 without line breaks
    ScreenMapping mapping;  // pixel size of the picture; the screen's frame in the y-up frame
    Date capturedAt;
};

} // namespace ondrix
