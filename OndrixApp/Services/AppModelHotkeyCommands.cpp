// What the three global shortcuts do.

#include "OndrixApp/Services/AppModel.h"

namespace ondrix {

void AppModel::askShortcutPressed() {}

void AppModel::dictateShortcutPressed() {}

void AppModel::lookShortcutPressed() {}

} // namespace ondrix
