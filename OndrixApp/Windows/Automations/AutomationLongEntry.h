#pragma once
// The fields of the automations window for a text that can be of any size (the instructions, an
// entry of the run form, a value of scheduled runs): editable while a field can answer each
// keystroke at once (see largetext), otherwise read-only, showing only the text's beginning with
// "…", and followed by a note that says so with a "Copy all" button that copies the text whole.
// The text itself is left as it is. GUI thread only.

#include <QString>
#include <QWidget>
#include <functional>
#include <string>
#include <string_view>

namespace ondrix {

// Whether a field of the kind (multi-line or one-line) can hold `value` for editing.
bool fitsEntryField(std::string_view value, bool multiline);

// The text a read-only field shows of a value too long to edit: its beginning and "…" (a
// one-line field's beginning with line breaks shown as spaces).
QString entryBeginning(std::string_view value, bool multiline);

// The note under a field too long to edit: the fixed `text` beside the "info.circle" symbol and a
// "Copy all" button (named `copyName` for tests) that puts `whole()` on the clipboard as it is at
// the click. A child of `parent`.
QWidget *longEntryNote(const QString &text, const QString &copyName,
                       std::function<std::string()> whole, QWidget *parent);

} // namespace ondrix
