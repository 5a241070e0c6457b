#include "OndrixApp/Views/Companion/FloatingWindow.h"

#include <QWindow>

namespace ondrix {

void makeFloatingWindow(QWidget *window)
{
    window->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus | Qt::X11BypassWindowManagerHint |
                           Qt::NoDropShadowWindowHint);
    window->setAttribute(Qt::WA_TranslucentBackground);
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    window->setAttribute(Qt::WA_X11DoNotAcceptFocus);
    window->setFocusPolicy(Qt::NoFocus);
    window->winId(); // the native window, so that its input flag can be switched before showing
}

void setClickThrough(QWidget *window, bool clickThrough)
{
    // The window's own flag, not the widget's: changing widget flags would re-create the window.
    if (QWindow *handle = window->windowHandle())
        handle->setFlag(Qt::WindowTransparentForInput, clickThrough);
}

void shapeWindow(QWidget *window, const std::optional<QRegion> &painted)
{
    if (!painted) {
        window->clearMask(); // repaints what it uncovers
        return;
    }
    // An empty mask means "no mask" to Qt; a region outside the window cuts it away entirely.
    window->setMask(painted->isEmpty() ? QRegion(-2, -2, 1, 1) : *painted);
}

} // namespace ondrix
