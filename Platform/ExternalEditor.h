#pragma once
// A plain-text editor of the desktop, another application than ours, that a check can open a
// file in, bring to the front and read back: the text the user would see in the element that
// holds the keyboard focus. It stands in for the macOS TextEdit that such checks name.
//
// Implementations are thread-safe; every call blocks on the desktop (files, the window system,
// the accessibility bus), so call them from a worker, never from the GUI thread.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>

namespace ondrix {

class ExternalEditor
{
public:
    // The macOS editor's bundle identifier, and the desktop entry of the editor that takes its
    // place here (Mousepad, a plain-text editor).
    static constexpr const char *kTextEditBundleID = "com.apple.TextEdit";
    static constexpr const char *kDefaultDesktopID = "org.xfce.mousepad.desktop";

    virtual ~ExternalEditor() = default;

    // Whether the editor is installed: its desktop entry is there and names a program that can
    // be started. Never throws.
    virtual bool isInstalled() = 0;

    // Starts the editor with `file` and returns the process started, once the editor shows a
    // window (or after a bounded wait for one); nullopt when it is not installed or cannot be
    // started. Never throws; a stop ends the wait early.
    virtual std::optional<int64_t> open(const std::filesystem::path &file,
                                        std::stop_token stop = {}) = 0;

    // Brings the editor's window to the front: the window of `processID`, else (when that
    // process handed the file to an editor already running and ended) the editor's newest
    // window. Returns the process that owns the window brought forward; nullopt when there is
    // none. Never throws.
    virtual std::optional<int64_t> activate(int64_t processID) = 0;

    // The text of the element of `processID`'s application that has the keyboard focus; nullopt
    // when the application, a focused element or its text cannot be read. Never throws.
    virtual std::optional<std::string> focusedText(int64_t processID) = 0;
};

} // namespace ondrix
