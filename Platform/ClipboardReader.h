#pragma once
// Reads what the desktop's clipboard holds from a worker, within bounds: the clipboard belongs to
// another program, which may answer slowly, never (a stopped program), or with far more than a
// paste needs. Only the formats a paste into another program takes are read: the text and, beside
// it, rich text, a picture and copied files (ClipboardReadLimits::kFormats); whatever else the
// owner offers is left behind.

#include "Platform/Clipboard.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace ondrix {

struct ClipboardReadLimits
{
    // The formats read, in this order, each under its MIME name ("text/plain" is the text as
    // UTF-8, whichever of the owner's text formats it came from).
    static constexpr std::array<const char *, 5> kFormats = {
        ClipboardContents::kPlainText, "text/html", "image/png", "text/uri-list",
        "x-special/gnome-copied-files"};

    // The whole read ends by then, with what was read so far.
    std::chrono::milliseconds deadline{1000};
    // The most bytes kept of all formats together, counted as kept (Latin-1 text as the UTF-8 it
    // becomes); a format that would go past it is left out, and its transfer given up as soon as
    // it does.
    size_t maxBytes = 4 * 1024 * 1024;
};

struct ClipboardRead
{
    ClipboardRead() = default;
    ClipboardRead(ClipboardContents contents, bool complete, std::vector<std::string> leftOut = {})
        : contents(std::move(contents)), complete(complete), leftOut(std::move(leftOut))
    {}

    // What was read, in the order of ClipboardReadLimits::kFormats.
    ClipboardContents contents;
    // Whether it keeps the clipboard: every format of kFormats that the owner offered is in
    // `contents`, and when the owner offered anything, something is. False when the owner did not
    // answer in time, a format was too large, the read was stopped, the desktop could not be
    // reached, or the owner offered only formats no paste takes (see leftOut). An empty
    // clipboard is read completely.
    bool complete = false;
    // The formats of a clipboard of which nothing was kept because none of them is one a paste
    // takes ("image/jpeg"), by the names its owner gave them, but for those that only describe
    // the clipboard (TARGETS, TIMESTAMP and the like); empty whenever anything was kept.
    std::vector<std::string> leftOut;
};

class ClipboardReader
{
public:
    virtual ~ClipboardReader() = default;

    // Reads the clipboard within `limits`; gives up at once, incomplete, when `stop` is
    // requested. Any thread but the GUI thread's (whose program may own the clipboard and must
    // serve the request); never throws; blocks no longer than the deadline.
    virtual ClipboardRead read(const ClipboardReadLimits &limits, std::stop_token stop) = 0;
};

} // namespace ondrix
