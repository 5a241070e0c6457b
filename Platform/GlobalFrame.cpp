#include "Platform/GlobalFrame.h"

namespace ondrix {

Rect yUpFromYDown(const Rect &rect, const Rect &primary)
{
    return Rect(rect.minX() - primary.minX(), primary.maxY() - rect.maxY(), rect.size.width,
                rect.size.height);
}

Rect yDownFromYUp(const Rect &rect, const Rect &primary)
{
    // The same reflection about the primary display's bottom edge, taken back.
    return Rect(rect.minX() + primary.minX(), primary.maxY() - rect.maxY(), rect.size.width,
                rect.size.height);
}

} // namespace ondrix
