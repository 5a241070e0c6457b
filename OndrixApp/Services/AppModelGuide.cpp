// The model's getting-started guide and remembered facts.

#include "OndrixApp/Services/AppModel.h"

namespace ondrix {

void AppModel::completeGuideStep(const std::string &step)
{
    // Steps are recorded once the guide commands are built here.
    (void)step;
}

void AppModel::refreshMemory()
{
    // The facts are read once the memory commands are built here.
}

} // namespace ondrix
