#pragma once
// The person's clipboard, as a diagnostic check that pastes borrows it: what it holds is kept to
// be put back, or, where it could not be put back for good, the check declines before it takes
// the clipboard at all.
//
// On X11 what the clipboard holds lives in the program that owns it. Once a check puts its own
// text there, the person's owner may end (xclip does), and what the check puts back afterwards
// lives in this program, which the diagnostic modes end soon after; only a clipboard manager
// keeps it past that (Qt hands the clipboard over to one as the program quits). So a clipboard
// that holds anything is borrowed only where a manager runs, and only when what it holds could
// be read whole within the limits text insertion keeps (ClipboardReadLimits).
//
// borrowClipboard() blocks on the desktop: a worker's job. giveBackClipboard(): GUI thread only.

#include "Platform/ClipboardOwnership.h"
#include "Platform/ClipboardReader.h"

#include <memory>
#include <optional>
#include <stop_token>
#include <string>

class QMimeData;
class QString;

namespace ondrix {

// What is asked of the clipboard before a check takes it.
struct ClipboardCare
{
    std::shared_ptr<ClipboardOwnership> ownership;
    std::shared_ptr<ClipboardReader> reader;

    // The X11 desktop's, on connections of their own.
    static ClipboardCare desktop();
};

// What the clipboard held when a check was about to take it.
struct BorrowedClipboard
{
    // Why the check must not take the clipboard (a clause: "the clipboard holds …"); nullopt: it
    // may.
    std::optional<std::string> refusal;
    // What to put back afterwards; empty when the clipboard held nothing.
    ClipboardContents held;
};

// Looks at the clipboard through `care` (neither may be null). Blocks up to the reader's
// deadline; a stop ends it early with a refusal. Never throws.
BorrowedClipboard borrowClipboard(const ClipboardCare &care, std::stop_token stop);

// Puts back what `borrowed` held, as this program's clipboard. When it held nothing, empties the
// clipboard again if it still holds `ours`, what the check put there (nothing else is emptied:
// what another program put there since is its own).
void giveBackClipboard(const BorrowedClipboard &borrowed, const QMimeData *ours);

// Empties the clipboard where this program holds it with `text` alone: what a check put on a
// clipboard that held nothing, left there since.
void emptyClipboardOf(const QString &text);

} // namespace ondrix
