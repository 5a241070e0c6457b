#pragma once
// Test-only: a desktop with no display to see and no input to drive, for the tools that must
// leave the real one alone. Every picture asked of it fails.

#include "OndrixCore/Foundation/Error.h"
#include "Platform/InputSynthesizer.h"
#include "Platform/ScreenCapturer.h"

#include <optional>
#include <vector>

namespace ondrix::test {

struct BlindDesktop final : ScreenCapturer, InputSynthesizer
{
    bool canSee() override { return false; }
    std::vector<DisplayInfo> displays() override { return {}; }
    uint64_t layoutGeneration() override { return 0; }
    RGBImage capture(uint32_t, Rect) override { throw Error("No pictures here."); }
    bool canControl() override { return false; }
    std::optional<Point> pointerLocation() override { return std::nullopt; }
    void post(const InputEvent &) override {}
};

} // namespace ondrix::test
