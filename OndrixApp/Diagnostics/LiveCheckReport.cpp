#include "OndrixApp/Diagnostics/LiveCheckReport.h"

#include "OndrixCore/Storage/AtomicFile.h"

#include <exception>

namespace ondrix {

LiveCheckReport::LiveCheckReport(std::filesystem::path file) : m_file(std::move(file)) {}

void LiveCheckReport::record(std::string name, std::string status, std::string_view detail)
{
    m_items.push_back(LiveCheckItem::make(std::move(name), std::move(status), detail));
    write();
}

void LiveCheckReport::write() const
{
    std::vector<OrderedJSONObject> objects;
    objects.reserve(m_items.size());
    for (const LiveCheckItem &item : m_items)
        objects.push_back(item.toOrderedJSON());
    try {
        // A new file renamed over the name, in a folder that exists: whoever watches the report
        // sees each item arrive whole, a link at the name is replaced rather than followed into
        // some other file, and a failure (no room) costs only this write.
        writeFileIntoExistingFolder(m_file, orderedJSONString(objects, true),
                                    NewFileAccess::ownerOnly);
    } catch (const std::exception &) {
    }
}

} // namespace ondrix
