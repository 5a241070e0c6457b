#include "OndrixApp/Diagnostics/SelfTestBox.h"

namespace ondrix {

void SelfTestBox::setValue(const QString &value)
{
    if (value == m_value)
        return;
    m_value = value;
    emit valueChanged(m_value);
}

} // namespace ondrix
