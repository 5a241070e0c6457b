#pragma once
// What the application model asks of the surfaces it shows itself on: the ask panel, the
// companion's motion and the application's windows. The program builds them above the model
// (the panel and the companion among the views, the windows in the window layer) and hands them
// over with AppModel::setSurfaces, so the model never makes or includes a widget. Until they are
// handed over, and after they are taken back, the model's commands that need one do nothing.
// GUI thread only.

#include "OndrixCore/Screen/Geometry.h"

#include <QSize>
#include <QString>
#include <string>

namespace ondrix {

// The floating ask panel.
class AskSurface
{
public:
    virtual ~AskSurface() = default;

    virtual bool isShown() const = 0;
    // Shown and holding the keyboard.
    virtual bool isActive() const = 0;
    // Places the panel beside the pointer, unless it shows a conversation already, and shows it
    // in front; it becomes the active window only when `takeFocus`.
    virtual void present(bool takeFocus) = 0;
    virtual void dismiss() = 0;
    // Enlarges a shown compact panel once the conversation has items, keeping its top edge.
    virtual void growIfNeeded() = 0;
};

// The companion's motion beside the pointer.
class CompanionMotion
{
public:
    virtual ~CompanionMotion() = default;

    virtual void setFollowCursor(bool follow) = 0;
    // Shows the companion and starts moving it.
    virtual void start() = 0;
    // Flies the companion to `at` (global points, y up) for `duration` seconds with `label`.
    virtual void point(Point at, const QString &label, double duration) = 0;
};

// The application's ordinary windows, each made on first use under its id.
class WindowSurface
{
public:
    virtual ~WindowSurface() = default;

    // Shows the window of `id` (titled `title`, its content `size`, fixed unless `resizable`),
    // making it first, and raises it; it becomes the active window only when `takeFocus`.
    virtual void present(const std::string &id, const QString &title, QSize size, bool resizable,
                         bool takeFocus) = 0;
    // Closes (hides) the window of `id`; nothing when it was never shown.
    virtual void close(const std::string &id) = 0;
};

struct AppSurfaces
{
    AskSurface *ask = nullptr;
    CompanionMotion *companion = nullptr;
    WindowSurface *windows = nullptr;
};

} // namespace ondrix
