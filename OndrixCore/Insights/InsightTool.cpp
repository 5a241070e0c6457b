#include "OndrixCore/Insights/InsightTool.h"

namespace ondrix {

ToolOutput InsightTool::run(const JSONValue &input, const ToolContext &context)
{
    try {
        return ToolOutput::text(m_body(input, context.stop));
    } catch (...) {
        // A stop lands here too: the session that stopped reads the result no more.
        return ToolOutput::text(describeCurrentException("Unknown error."), true);
    }
}

} // namespace ondrix
