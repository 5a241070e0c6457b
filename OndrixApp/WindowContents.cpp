#include "OndrixApp/WindowContents.h"

#include "OndrixApp/Models/AppModel.h"
#include "OndrixApp/Windows/AppWindows.h"

namespace ondrix {

void installWindowContents(AppWindows &windows, AppModel &model)
{
    (void)windows;
    (void)model;
}

} // namespace ondrix
