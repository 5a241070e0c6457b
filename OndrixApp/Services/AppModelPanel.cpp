// The ask panel's part of the model: its content and its focus rules.

#include "OndrixApp/Services/AppModel.h"

namespace ondrix {

QWidget *AppModel::makeAskView()
{
    // The panel stays empty until the conversation view is built into it here.
    return nullptr;
}

void AppModel::askPanelResignedKey()
{
    // The panel keeps showing until its focus rules are built here.
}

} // namespace ondrix
