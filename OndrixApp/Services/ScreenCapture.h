#pragma once
// Takes one picture of the display under the mouse pointer for the model: shrunk so its long
// edge is at most 1568 pixels, JPEG-encoded, with the mapping from its pixels to screen points,
// and keeps the last one, whose pixels the pointing tools speak in. Our own windows are left out
// where the desktop allows it (see X11Desktop).
//
// A GUI-thread object: captureScreenUnderCursor() reads the screens there and does the capture
// itself on a worker, so the GUI stays responsive. captureUnder() is the Qt-free part and may run
// on any thread.

#include "OndrixApp/Services/ScreenSnapshot.h"
#include "OndrixCore/Screen/Geometry.h"
#include "Platform/ScreenCapturer.h"

#include <QCoroTask>
#include <QObject>
#include <memory>
#include <optional>
#include <vector>

namespace ondrix {

class ScreenCapture final : public QObject
{
    Q_OBJECT

public:
    // The long edge of every picture, at most.
    static constexpr double kMaxLongEdge = 1568;
    static constexpr int kJPEGQuality = 80;

    // One screen as the GUI reports it: its frame in the GUI's global coordinates (y down) and
    // the number of device pixels per point.
    struct Screen
    {
        Rect frame;
        double devicePixelRatio = 1;
    };

    explicit ScreenCapture(std::shared_ptr<ScreenCapturer> capturer, QObject *parent = nullptr);

    // The application's capture over sharedDesktop(), made on first use as a child of the
    // application object.
    static ScreenCapture *shared();

    // The newest successful capture; none before the first. Failures leave it as it was.
    const std::optional<ScreenSnapshot> &lastSnapshot() const { return m_lastSnapshot; }

    // Captures the screen under the pointer (else the primary screen) and stores the result in
    // lastSnapshot(). Throws ScreenCaptureError (permissionDenied when the screen cannot be seen
    // at all, noDisplay, encodingFailed) or the capturer's own Error.
    QCoro::Task<ScreenSnapshot> captureScreenUnderCursor();

    // The capture itself, once the GUI's screens (in the system's order, which puts the primary
    // screen first) and the pointer (in the same coordinates) are known. Blocks on the desktop;
    // throws like captureScreenUnderCursor().
    static ScreenSnapshot captureUnder(ScreenCapturer &capturer, const std::vector<Screen> &screens,
                                       Point pointer);

private:
    std::shared_ptr<ScreenCapturer> m_capturer;
    std::optional<ScreenSnapshot> m_lastSnapshot;
};

} // namespace ondrix
