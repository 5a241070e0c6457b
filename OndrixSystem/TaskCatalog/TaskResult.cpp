#include "OndrixSystem/TaskCatalog/TaskResult.h"

#include "OndrixCore/Foundation/JSONCoding.h"

namespace ondrix {

OrderedJSONObject toOrderedJSON(const TaskResult &result)
{
    return {
        {"id", result.id},     {"category", result.category}, {"request", result.request},
        {"tool", result.tool}, {"status", result.status},     {"detail", result.detail},
    };
}

TaskResult taskResultFromJSON(const JSONValue &json)
{
    const JSONObjectRef object(json);
    return {
        requireString(object, "id"),      requireString(object, "category"),
        requireString(object, "request"), requireString(object, "tool"),
        requireString(object, "status"),  requireString(object, "detail"),
    };
}

} // namespace ondrix
