#pragma once
// The desktop's clipboard, whole: every format it holds, so that a caller that borrows it can
// put back exactly what the user had (text, an image, files, several at once).
//
// The clipboard belongs to the GUI thread: implementations do their work there. contents() and
// setContents() may be called from any other thread and block until the GUI thread has done
// them; never call them from the GUI thread itself. setContentsLater() may be called from any
// thread and returns at once.

#include <string>
#include <utility>
#include <vector>

namespace ondrix {

struct ClipboardContents
{
    // The format of plain text.
    static constexpr const char *kPlainText = "text/plain";

    // Pairs of a format (a MIME type) and its bytes, in the order the clipboard lists them.
    // Empty: the clipboard holds nothing.
    std::vector<std::pair<std::string, std::string>> formats;

    static ClipboardContents plainText(std::string text)
    {
        return ClipboardContents{{{kPlainText, std::move(text)}}};
    }

    bool empty() const { return formats.empty(); }

    friend bool operator==(const ClipboardContents &, const ClipboardContents &) = default;
};

class Clipboard
{
public:
    virtual ~Clipboard() = default;

    // Everything the clipboard holds now. Never throws.
    virtual ClipboardContents contents() = 0;

    // Clears the clipboard and puts `contents` on it (nothing: it stays empty). Never throws.
    virtual void setContents(const ClipboardContents &contents) = 0;

    // As setContents(), done later on the GUI thread. Never throws.
    virtual void setContentsLater(ClipboardContents contents) = 0;
};

} // namespace ondrix
