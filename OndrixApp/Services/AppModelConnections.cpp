// The model's app-integration accounts.

#include "OndrixApp/Services/AppModel.h"

namespace ondrix {

void AppModel::refreshConnections()
{
    // The accounts are listed once the connection commands are built here.
}

} // namespace ondrix
