#include "OndrixCore/Integrations/ComposioExecution.h"

namespace ondrix {

ComposioExecution ComposioExecution::fromJSON(const JSONValue &json)
{
    ComposioExecution execution;
    execution.error = json.string("error");
    if (!execution.error) {
        if (const JSONValue *error = json.find("error"))
            execution.error = error->string("message");
    }
    // The service has sent the misspelt key too.
    if (auto successful = json.boolean("successful"))
        execution.successful = *successful;
    else if (auto misspelt = json.boolean("successfull"))
        execution.successful = *misspelt;
    else
        execution.successful = !execution.error.has_value();
    if (const JSONValue *data = json.find("data"))
        execution.data = *data;
    return execution;
}

} // namespace ondrix
