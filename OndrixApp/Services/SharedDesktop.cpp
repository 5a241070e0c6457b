/*
 * A function-local static builds the connection once, even when first calls race.
 */
#include "OndrixApp/Services/SharedDesktop.h"

namespace ondrix {

std::shared_ptr<X11Desktop> sharedDesktop()
{
    static const std::shared_ptr<X11Desktop> desktop = std::make_shared<X11Desktop>();
    return desktop;
}

} // namespace ondrix
