#pragma once
// The top-level windows of the desktop and pictures of one window alone, whatever lies on top of
// it. Implementations are thread-safe: any call may come from any thread; calls block briefly on
// the desktop connection.

#include "Platform/ScreenCapturer.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ondrix {

struct WindowInfo
{
    uint64_t window = 0;
    // The class part of the window's class hint ("discord"); empty when it has none.
    std::string windowClass;
    // The title the window gives itself; absent when it gives none.
    std::optional<std::string> title;
    // The process that says it owns the window, when it says so.
    std::optional<int64_t> processID;

    friend bool operator==(const WindowInfo &, const WindowInfo &) = default;
};

class WindowCapturer
{
public:
    virtual ~WindowCapturer() = default;

    // The windows the window manager manages, topmost first; empty when no desktop can be
    // reached. Never throws.
    virtual std::vector<WindowInfo> windowsTopFirst() = 0;

    // A picture of the window's contents at its size in device pixels. Throws Error when no
    // picture can be taken (the window is gone or not shown, or the desktop refuses).
    virtual RGBImage capture(uint64_t window) = 0;
};

} // namespace ondrix
