// The model's global shortcuts and its control of the computer.

#include "OndrixApp/Services/AppModel.h"

namespace ondrix {

void AppModel::registerHotkeys()
{
    // No shortcut is held until the shortcut commands register them here.
}

ComputerController::ActionHook
AppModel::computerActionHandler(std::shared_ptr<WeakBox<AppModel>> model)
{
    // Without a handler the controller acts without showing anything.
    (void)model;
    return {};
}

void AppModel::endComputerControl()
{
    // Nothing to end until computer control is built here.
}

} // namespace ondrix
