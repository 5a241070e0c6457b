#pragma once
// The actions the computer toolset asks of the computer controller: screenshots, pointer and
// keyboard input, in screenshot pixels. ComputerController is the implementation; tests of the
// toolset substitute a recording fake. Implementations are thread-safe.

#include "OndrixCore/Foundation/JSONValue.h"
#include "OndrixCore/Screen/Geometry.h"
#include "OndrixCore/Values/ToolOutput.h"

#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace ondrix {

class ComputerControlling
{
public:
    enum class MouseButton { left, right, center };

    virtual ~ComputerControlling() = default;

    // Whether synthesized input reaches the desktop.
    virtual bool canControl() = 0;

    // The whole controlled display as a JPEG image item. Throws ComputerError or the capture's
    // error.
    virtual ToolResultContent screenshot() = 0;
    // The region x0, y0, x1, y1 (screenshot pixels) as a JPEG image item at up to device
    // resolution. Throws ComputerError (also for a list that is not four numbers).
    virtual ToolResultContent zoom(const std::vector<double> &region) = 0;

    // The point under `key` of the action input, in global points: nullopt when the member is
    // absent or not a list; throws ComputerError for any list that is not [x, y].
    virtual std::optional<Point> point(const JSONValue &input, const std::string &key) = 0;
    // One pointer move; checks nothing.
    virtual void move(Point to) = 0;

    // The input actions; each throws ComputerError, and Cancelled when `stop` ends one of its
    // waits. Each blocks for its waits.
    virtual void click(const JSONValue &input, MouseButton button, int count,
                       std::stop_token stop) = 0;
    virtual void drag(const JSONValue &input, std::stop_token stop) = 0;
    virtual void mouseButton(bool down) = 0;
    virtual void scroll(const JSONValue &input) = 0;
    virtual void key(const std::string &text, int repeatCount, std::stop_token stop) = 0;
    virtual void holdKey(const std::string &text, double seconds, std::stop_token stop) = 0;
    virtual void type(const std::string &text, std::stop_token stop) = 0;

    // "X=<x>, Y=<y>": the pointer in screenshot pixels. Throws ComputerError without a display.
    virtual std::string cursorPosition() = 0;
};

} // namespace ondrix
