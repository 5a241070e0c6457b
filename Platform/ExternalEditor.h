#pragma once
// A plain-text editor of the desktop, another application than ours, that a check can open a
// file in, bring to the front, read back and close again: the text the user would see in the
// element that holds the keyboard focus. It stands in for the macOS TextEdit that such checks
// name.
//
// A check works only in an instance of the editor of its own making: a process it started, that
// shows a window of its own (never one the person had open, nor an editor already running that
// the file was handed to), keeps its settings, history and the copies it saves of unsaved text
// apart from the person's, and is ended by its own process, without saving, when the check is
// done.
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
    // The option that makes Mousepad start an instance of its own with a window of its own,
    // where it would hand the file to a Mousepad that runs already.
    static constexpr const char *kDefaultOwnInstanceOption = "--disable-server";

    virtual ~ExternalEditor() = default;

    // Whether the editor is installed: its desktop entry is there and names a program that can
    // be started. Never throws.
    virtual bool isInstalled() = 0;

    // Starts an instance of the editor of its own with `file` and returns its process, once that
    // process shows a window of its own (waiting a bounded time). nullopt when the editor is not
    // installed, cannot be started, or its process shows no window of its own in that time (it
    // handed the file on, or ended); a process that shows none is ended. Never throws; a stop
    // ends the wait early, and the process with it.
    virtual std::optional<int64_t> open(const std::filesystem::path &file,
                                        std::stop_token stop = {}) = 0;

    // Brings the window of `processID`, an instance open() started, to the front and waits
    // briefly for the desktop to make it the active window. True when it is; false when it is
    // not, or `processID` is no instance of ours or shows no window. Never brings another
    // window forward. Never throws.
    virtual bool activate(int64_t processID) = 0;

    // Whether the active window belongs to `processID`. Never throws.
    virtual bool isInFront(int64_t processID) = 0;

    // The text of the element of `processID`'s application that has the keyboard focus; nullopt
    // when the application, a focused element or its text cannot be read. Never throws.
    virtual std::optional<std::string> focusedText(int64_t processID) = 0;

    // Ends the instance `processID` that open() started, by its own process and without saving
    // anything, waits (a bounded time) for it to end and removes what it kept apart. Nothing
    // happens for any other process. Never throws.
    virtual void close(int64_t processID) = 0;
};

} // namespace ondrix
