#include "OndrixApp/Views/WindowPresenting.h"

#include <QWidget>

namespace ondrix {

void presentWindow(QWidget &window, bool takeFocus)
{
    // Read when the window is mapped: the window manager then leaves the focus where it is.
    window.setAttribute(Qt::WA_ShowWithoutActivating, !takeFocus);
    window.show();
    window.raise();
    if (takeFocus)
        window.activateWindow();
}

} // namespace ondrix
