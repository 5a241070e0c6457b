#pragma once
// Test-only: the test's own connection to the X server named by DISPLAY, made with the object and
// closed with it, so the test looks at the server from outside the code under test. Throws when
// there is no display. One thread at a time. It brings in Xlib: include it after Qt and
// GoogleTest, whose names clash with its macros.

#include "Platform/X11/XlibConnection.h"

#include <stdexcept>

namespace ondrix::test {

class OwnDisplay final
{
public:
    OwnDisplay() : m_display(openOwnDisplay(nullptr))
    {
        if (!m_display)
            throw std::runtime_error("no X display");
    }
    ~OwnDisplay() { closeOwnDisplay(m_display); }
    OwnDisplay(const OwnDisplay &) = delete;
    OwnDisplay &operator=(const OwnDisplay &) = delete;

    Display *get() const { return m_display; }

private:
    Display *m_display;
};

} // namespace ondrix::test
