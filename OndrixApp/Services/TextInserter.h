#pragma once
// Puts a text into whatever application the user works in, at its text cursor, without that
// application's help: the text goes on the clipboard and a paste keystroke follows (the macOS
// Command-V, which presses Control-V here). The clipboard's previous content can be put back 0.6
// seconds later: the text and the formats a paste takes (see ClipboardReadLimits), read first on
// a worker within a deadline and a size cap, so that its owner, however slow, stopped or large,
// never holds up the GUI thread. What could not be read within them is lost, and the insertion's
// result and the developer event log say so, as they do for a clipboard that held only formats
// no paste takes (a JPEG alone), which is lost as well.
//
// GUI thread only. While the application owns the clipboard its GUI thread serves every paste
// from it, so the event loop must keep running for the target application to receive the text.

#include "Platform/ClipboardReader.h"
#include "Platform/InputSynthesizer.h"

#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ondrix {

// How an insertion ended.
struct TextInsertion
{
    TextInsertion() = default;
    TextInsertion(bool sent, bool clipboardKept, std::vector<std::string> leftOut = {})
        : sent(sent), clipboardKept(clipboardKept), leftOut(std::move(leftOut))
    {}

    // The paste keystroke was sent; false: synthesized input cannot reach the desktop and the
    // text was only put on the clipboard.
    bool sent = false;
    // The earlier clipboard's text and the other formats a paste takes that it held (see
    // ClipboardReadLimits::kFormats) are put back, or there was nothing to keep, or nobody
    // asked to keep it; formats no paste takes are never kept. False when some or all of those
    // could not be read in time or were too large (then what was read is put back, or, when
    // nothing was, the text stays), when it held only formats no paste takes (leftOut), or when
    // the text was put on the clipboard without a paste.
    bool clipboardKept = true;
    // The formats of an earlier clipboard that held only formats no paste takes, all lost
    // ("image/jpeg"; see ClipboardRead::leftOut); empty otherwise.
    std::vector<std::string> leftOut;

    friend bool operator==(const TextInsertion &, const TextInsertion &) = default;
};

class TextInserter final
{
public:
    // How long after the paste the previous clipboard is put back.
    static constexpr int kRestoreDelayMilliseconds = 600;
    // The V key and the Command flag, in the key codes the input layer speaks.
    static constexpr uint16_t kPasteKeyCode = 9;

    // Called on the GUI thread once the insertion has ended.
    using Done = std::function<void(const TextInsertion &)>;

    TextInserter() = delete;

    // Puts `text` on the clipboard as plain text and sends the paste keystroke through the
    // shared desktop. Returns whether the keystroke will be sent: false when synthesized input
    // cannot reach the desktop, in which case the text is put on the clipboard at once for the
    // user to paste and nothing is restored. With `restoreClipboard`, the clipboard is read
    // first (on a worker, for at most the reader's deadline) and the text pasted after that;
    // a non-empty previous clipboard is put back kRestoreDelayMilliseconds after the paste,
    // whatever happened to the clipboard meanwhile. `done` learns how it ended; an insertion
    // that asked to keep the clipboard and did not also writes the developer event log's line
    // "insert clipboardKept=false", followed by " leftOut=" and the formats lost, joined by ",",
    // when it held only formats no paste takes.
    static bool insert(const QString &text, bool restoreClipboard, Done done = {});

    // The same through `input`, which must outlive the insertion (until `done`), reading the
    // clipboard through `reader`.
    static bool insert(const QString &text, bool restoreClipboard, InputSynthesizer &input,
                       std::shared_ptr<ClipboardReader> reader, Done done = {});
};

} // namespace ondrix
