#pragma once
// Other applications' interface elements as the accessibility system shows them, read and driven
// in the vocabulary the controllers above speak: attribute names ("AXTitle", "AXChildren", ...),
// role names ("AXLink", "AXTextArea", ...), the action "AXPress" and error codes of the same
// family. Implementations translate to what the desktop offers (AT-SPI on Linux); tests give a
// tree of their own.
//
// Implementations are thread-safe: any call may come from any thread. Calls block while the
// accessibility bus answers (briefly; an application that does not answer fails the call).

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace ondrix {

// Error codes of setting an attribute or performing an action. The numbers are the ones the
// messages built on them show.
namespace AXError {
inline constexpr int success = 0;
inline constexpr int failure = -25200;
inline constexpr int illegalArgument = -25201;
inline constexpr int invalidUIElement = -25202;
inline constexpr int cannotComplete = -25204;
inline constexpr int attributeUnsupported = -25205;
inline constexpr int actionUnsupported = -25206;
} // namespace AXError

class AccessibleElement;
using AccessibleElementPtr = std::shared_ptr<AccessibleElement>;

// The value of one attribute: nothing (missing, or the read failed), a text, a truth value, one
// element, or a list of elements.
using AccessibleValue = std::variant<std::monostate, std::string, bool, AccessibleElementPtr,
                                     std::vector<AccessibleElementPtr>>;

class AccessibleElement
{
public:
    virtual ~AccessibleElement() = default;

    // The value of the attribute called `name`; monostate when the element has no such attribute
    // or it cannot be read now. Never throws.
    virtual AccessibleValue attribute(const std::string &name) = 0;

    // Sets the attribute; returns AXError::success or the code of the failure. Never throws.
    virtual int setAttribute(const std::string &name, const AccessibleValue &value) = 0;

    // Performs the action called `action`; returns AXError::success or the code of the failure.
    // Never throws.
    virtual int performAction(const std::string &action) = 0;

    // Whether both stand for the same element of the same application. Never throws.
    virtual bool isSameElement(const AccessibleElement &other) const = 0;
};

// The accessibility system of the desktop session.
class Accessibility
{
public:
    virtual ~Accessibility() = default;

    // Whether other applications' elements can be read and driven now. Never throws; may block
    // briefly.
    virtual bool isTrusted() = 0;

    // The element that stands for the application run by the process `processID`; nullptr when
    // the accessibility system knows no application of that process. Never throws.
    virtual AccessibleElementPtr applicationElement(int64_t processID) = 0;
};

} // namespace ondrix
