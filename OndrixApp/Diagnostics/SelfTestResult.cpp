#include "OndrixApp/Diagnostics/SelfTestResult.h"

#include "OndrixCore/Foundation/JSONCoding.h"
#include "OndrixCore/Storage/AtomicFile.h"

#include <system_error>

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
        const std::string text = orderedJSONString(records, true);
        // The atomic write would make the missing folders; the report only goes where asked.
        std::filesystem::path folder = path.parent_path();
        if (folder.empty())
            folder = ".";
        std::error_code failed;
        if (path.filename().empty() || !std::filesystem::is_directory(folder, failed))
            return false;
        writeFileAtomically(path, text, NewFileAccess::ownerOnly);
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace ondrix
