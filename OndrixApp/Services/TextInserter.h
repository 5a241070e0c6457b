#pragma once
// Puts a text into whatever application the user works in, at its text cursor, without that
// application's help: the text goes on the clipboard and a paste keystroke follows (the macOS
// Command-V, which presses Control-V here). The clipboard's previous content, every format of
// it, can be put back 0.6 seconds later.
//
// GUI thread only. While the application owns the clipboard its GUI thread serves every paste
// from it, so the event loop must keep running for the target application to receive the text.

#include "Platform/InputSynthesizer.h"

#include <QString>

namespace ondrix {

class TextInserter final
{
public:
    // How long after the paste the previous clipboard is put back.
    static constexpr int kRestoreDelayMilliseconds = 600;
    // The V key and the Command flag, in the key codes the input layer speaks.
    static constexpr uint16_t kPasteKeyCode = 9;

    TextInserter() = delete;

    // Puts `text` on the clipboard as plain text and sends the paste keystroke through the
    // shared desktop. Returns true when the keystroke was sent; false when synthesized input
    // cannot reach the desktop, in which case the text stays on the clipboard for the user to
    // paste and nothing is restored. With `restoreClipboard`, a non-empty previous clipboard is
    // put back kRestoreDelayMilliseconds later, whatever happened to the clipboard meanwhile.
    static bool insert(const QString &text, bool restoreClipboard);

    // The same through `input`, which must outlive the call.
    static bool insert(const QString &text, bool restoreClipboard, InputSynthesizer &input);
};

} // namespace ondrix
