#include "OndrixApp/Diagnostics/SelfTestResult.h"

#include "OndrixCore/Foundation/JSONCoding.h"
#include "OndrixCore/Storage/AtomicFile.h"

namespace ondrix {

OrderedJSONObject toOrderedJSON(const SelfTestResult &result)
{
    return {{"name", result.name}, {"passed", result.passed}, {"detail", result.detail}};
}

SelfTestResult selfTestResultFromJSON(const JSONValue &json)
{
    const JSONObjectRef object(json);
    return {requireString(object, "name"), requireBool(object, "passed"),
            requireString(object, "detail")};
}

bool writeSelfTestReport(const std::filesystem::path &path,
                         const std::vector<SelfTestResult> &results)
{
    try {
        std::vector<OrderedJSONObject> records;
        records.reserve(results.size());
        for (const SelfTestResult &result : results)
            records.push_back(toOrderedJSON(result));
        return writeFileIntoExistingFolder(path, orderedJSONString(records, true),
                                           NewFileAccess::ownerOnly);
    } catch (...) {
        return false;
    }
}

} // namespace ondrix
