#pragma once
// How the application opens a web link it was handed (the sign-in page of an app connection):
// in the user's default browser. Only http and https links are opened; the desktop's opener
// would hand any other scheme to a local program.

#include "OndrixCore/Foundation/URL.h"

#include <functional>

namespace ondrix {

// Opens a link; may be called from any thread.
using LinkOpener = std::function<void(const URL &)>;

// Schedules opening the link with the desktop's default browser on the GUI thread and returns at
// once; a link that is not http or https, or arriving once the application is gone, is dropped.
LinkOpener browserLinkOpener();

} // namespace ondrix
