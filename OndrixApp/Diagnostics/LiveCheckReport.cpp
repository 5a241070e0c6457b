#include "OndrixApp/Diagnostics/LiveCheckReport.h"

#include <exception>
#include <fstream>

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
        const std::string text = orderedJSONString(objects, true);
        // A plain write over the file: whoever watches the report sees each item arrive, and a
        // failure (no such folder, no room) costs only this write.
        std::ofstream out(m_file, std::ios::binary | std::ios::trunc);
        out << text;
    } catch (const std::exception &) {
    }
}

} // namespace ondrix
