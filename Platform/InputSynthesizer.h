#pragma once
// What the computer controller needs to drive the desktop: synthesized mouse, wheel and keyboard
// events and the pointer position. Events speak the controller's vocabulary: macOS virtual key
// codes and event modifier flags (what the model names and settings store); implementations
// translate. Positions are global points: y-down, origin at the top left of the main display.
// Implementations are thread-safe: any call may come from any thread.

#include "OndrixCore/Screen/Geometry.h"

#include <cstdint>
#include <optional>
#include <string>

namespace ondrix {

// Event modifier flags, the macOS values.
namespace EventFlags {
inline constexpr uint64_t shift = 0x20000;
inline constexpr uint64_t control = 0x40000;
inline constexpr uint64_t option = 0x80000;
inline constexpr uint64_t command = 0x100000;
inline constexpr uint64_t secondaryFn = 0x800000;
} // namespace EventFlags

// One synthesized event. Which fields count depends on the type; the others stay at their
// defaults so recorded events compare exactly.
struct InputEvent
{
    enum class Type {
        mouseMoved,
        leftMouseDown,
        leftMouseUp,
        rightMouseDown,
        rightMouseUp,
        otherMouseDown,
        otherMouseUp,
        leftMouseDragged,
        scrollWheel,
        keyDown,
        keyUp,
        unicodeText, // a run of text typed as it is, whatever the keyboard layout
    };

    Type type = Type::mouseMoved;
    Point location;              // mouse events, in global points
    int button = 0;              // mouse button number: 0 left, 1 right, 2 center
    int64_t clickState = 0;      // 1 for a single click, 2 for the second of a double click, ...
    uint64_t flags = 0;          // EventFlags held during the event
    uint16_t keyCode = 0;        // key events: macOS virtual key code
    int32_t wheelVertical = 0;   // lines; positive scrolls up
    int32_t wheelHorizontal = 0; // lines; positive scrolls left
    std::string text;            // unicodeText: UTF-8

    static InputEvent mouse(Type type, Point location, int button = 0, int64_t clickState = 0,
                            uint64_t flags = 0)
    {
        InputEvent event;
        event.type = type;
        event.location = location;
        event.button = button;
        event.clickState = clickState;
        event.flags = flags;
        return event;
    }

    static InputEvent key(bool down, uint16_t keyCode, uint64_t flags)
    {
        InputEvent event;
        event.type = down ? Type::keyDown : Type::keyUp;
        event.keyCode = keyCode;
        event.flags = flags;
        return event;
    }

    static InputEvent scroll(int32_t vertical, int32_t horizontal, uint64_t flags)
    {
        InputEvent event;
        event.type = Type::scrollWheel;
        event.wheelVertical = vertical;
        event.wheelHorizontal = horizontal;
        event.flags = flags;
        return event;
    }

    static InputEvent unicode(std::string text)
    {
        InputEvent event;
        event.type = Type::unicodeText;
        event.text = std::move(text);
        return event;
    }

    friend bool operator==(const InputEvent &, const InputEvent &) = default;
};

class InputSynthesizer
{
public:
    virtual ~InputSynthesizer() = default;

    // Whether synthesized input reaches the desktop. Never throws.
    virtual bool canControl() = 0;

    // The pointer position in global points; nullopt when it cannot be read. Never throws.
    virtual std::optional<Point> pointerLocation() = 0;

    // Posts one event and returns once it is delivered. An event that cannot be made is skipped
    // silently. Modifier flags are held for the event alone: nothing stays pressed afterwards
    // except keys and buttons that explicit down events pressed. A key event carries exactly
    // its flags: modifier keys the user still holds are released before a key goes down (lock
    // keys and keys pressed by explicit down events excepted). Never throws.
    virtual void post(const InputEvent &event) = 0;
};

} // namespace ondrix
