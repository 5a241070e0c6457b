#pragma once
// The live check's report as it grows: every recorded item is appended, and the whole list is
// written to a new file in the report's folder and renamed over the report's name (a link there
// is replaced, never followed), as a pretty JSON array in recording order, so that a run cut
// short leaves the report of the checks done so far. A write that fails is ignored (the next
// item tries again), and a missing folder is never made; the file is never read back.
//
// Confined to one thread (the live check runs on the GUI thread); writing blocks briefly on the
// file system.

#include "OndrixApp/Diagnostics/LiveCheckItem.h"

#include <filesystem>
#include <vector>

namespace ondrix {

class LiveCheckReport final
{
public:
    explicit LiveCheckReport(std::filesystem::path file);

    // Makes the item (its detail cut, see LiveCheckItem::make), appends it and writes the list.
    void record(std::string name, std::string status, std::string_view detail);

    const std::vector<LiveCheckItem> &items() const { return m_items; }

private:
    void write() const;

    const std::filesystem::path m_file;
    std::vector<LiveCheckItem> m_items;
};

} // namespace ondrix
