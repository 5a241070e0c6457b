#pragma once
// Stand-ins for the accessibility system and the desktop around the Discord controller: a tree of
// elements whose attributes the test writes (fixed values, or values computed at each read), an
// accessibility system that lists one application per process, windows with pictures, a text
// recognizer, an input synthesizer and a clipboard that keep what was done to them.
// Header only. Confined to the test thread, except where a member says otherwise.

#include "Platform/AccessibleElement.h"
#include "Platform/Clipboard.h"
#include "Platform/InputSynthesizer.h"
#include "Platform/TextRecognizer.h"
#include "Platform/WindowCapturer.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ondrix::test {

class FakeElement final : public AccessibleElement
{
public:
    using Attributes = std::map<std::string, AccessibleValue>;

    // An element with these attributes whose children are `children` (under "AXChildren").
    // Elements made with the same `identity` count as the same element, as two handles of one
    // element of a real tree do.
    static std::shared_ptr<FakeElement> make(Attributes attributes,
                                             std::vector<AccessibleElementPtr> children = {},
                                             std::string identity = {})
    {
        auto element = std::make_shared<FakeElement>();
        element->attributes = std::move(attributes);
        if (!children.empty())
            element->attributes["AXChildren"] = std::move(children);
        element->identity = std::move(identity);
        return element;
    }

    AccessibleValue attribute(const std::string &name) override
    {
        if (const auto computed = computedAttributes.find(name);
            computed != computedAttributes.end())
            return computed->second();
        const auto found = attributes.find(name);
        return found == attributes.end() ? AccessibleValue{} : found->second;
    }

    int setAttribute(const std::string &name, const AccessibleValue &value) override
    {
        sets.emplace_back(name, value);
        if (const auto refused = setErrors.find(name); refused != setErrors.end())
            return refused->second;
        if (name != "AXEnhancedUserInterface")
            attributes[name] = value;
        return AXError::success;
    }

    int performAction(const std::string &action) override
    {
        performed.push_back(action);
        return onPerform ? onPerform(action) : AXError::actionUnsupported;
    }

    bool isSameElement(const AccessibleElement &other) const override
    {
        if (&other == this)
            return true;
        const auto *fake = dynamic_cast<const FakeElement *>(&other);
        return fake && !identity.empty() && fake->identity == identity;
    }

    Attributes attributes;
    std::map<std::string, std::function<AccessibleValue()>> computedAttributes;
    std::map<std::string, int> setErrors; // attribute -> the error code its setting returns
    std::function<int(const std::string &action)> onPerform;
    std::string identity;

    std::vector<std::pair<std::string, AccessibleValue>> sets;
    std::vector<std::string> performed;
};

class FakeAccessibility final : public Accessibility
{
public:
    bool isTrusted() override { return trusted; }

    AccessibleElementPtr applicationElement(int64_t processID) override
    {
        ++applicationLookups;
        const auto found = applications.find(processID);
        return found == applications.end() ? nullptr : found->second;
    }

    bool trusted = true;
    std::map<int64_t, AccessibleElementPtr> applications;
    int applicationLookups = 0;
};

class FakeWindows final : public WindowCapturer
{
public:
    std::vector<WindowInfo> windowsTopFirst() override { return windows; }

    RGBImage capture(uint64_t window) override
    {
        captured.push_back(window);
        return picture;
    }

    std::vector<WindowInfo> windows;
    RGBImage picture;
    std::vector<uint64_t> captured;
};

class FakeRecognizer final : public TextRecognizer
{
public:
    std::vector<RecognizedLine> recognizeLines(const RGBImage &picture) override
    {
        sizes.emplace_back(picture.width, picture.height);
        return lines;
    }

    std::vector<RecognizedLine> lines;
    std::vector<std::pair<int, int>> sizes;
};

class FakeInput final : public InputSynthesizer
{
public:
    bool canControl() override { return true; }
    std::optional<Point> pointerLocation() override { return Point{0, 0}; }
    void post(const InputEvent &event) override { posted.push_back(event); }

    std::vector<InputEvent> posted;
};

// A clipboard of several formats. setContentsLater() takes effect at once, so a test sees the
// clipboard as the GUI thread leaves it; `history` keeps every change in order.
class FakeClipboard final : public Clipboard
{
public:
    struct Change
    {
        ClipboardContents contents;
        bool later = false;
        friend bool operator==(const Change &, const Change &) = default;
    };

    ClipboardContents contents() override { return held; }
    void setContents(const ClipboardContents &contents) override
    {
        held = contents;
        history.push_back({contents, false});
    }
    void setContentsLater(ClipboardContents contents) override
    {
        held = contents;
        history.push_back({std::move(contents), true});
    }

    ClipboardContents held;
    std::vector<Change> history;
};

} // namespace ondrix::test
