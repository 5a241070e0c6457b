#include "Platform/X11/OwnDisplayOnDemand.h"

#include "Platform/X11/XlibConnection.h"

namespace ondrix {

OwnDisplayOnDemand::~OwnDisplayOnDemand()
{
    closeOwnDisplay(m_display);
}

_XDisplay *OwnDisplayOnDemand::get()
{
    if (!m_tried) {
        m_tried = true;
        m_display = openOwnDisplay(m_displayName ? m_displayName->c_str() : nullptr);
    }
    return m_display;
}

} // namespace ondrix
