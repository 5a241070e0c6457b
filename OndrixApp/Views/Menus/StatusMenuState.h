#pragma once
// The status menu's state read from the application model at the moment the menu is built.
// GUI thread only.

#include "OndrixApp/Views/Menus/StatusMenu.h"

namespace ondrix {

class AppModel;

// Until the stored keys have been read once, no model counts as missing: the menu says "Connect
// an AI model" only once it knows, so it neither flashes the warning at a person who has a key
// nor shifts its items under a keyboard that is choosing among them.
StatusMenu::State statusMenuState(const AppModel &model);

} // namespace ondrix
