// The model's provider keys and model lists.

#include "OndrixApp/Services/AppModel.h"

namespace ondrix {

void AppModel::refreshLocalModels()
{
    // The local server's models are read once the model commands are built here.
}

} // namespace ondrix
