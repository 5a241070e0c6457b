#pragma once
// The automations window's note rows: an "info.circle" symbol beside a secondary text, under what
// the note is about. GUI thread only.

#include <QLabel>
#include <QWidget>

namespace ondrix {

// A row of the "info.circle" symbol (14 points, the palette's placeholder colour) and `text`
// beside it in the secondary style, taking the row's width, then `trailing` when there is one;
// the symbol and `trailing` sit at the row's top. `text` and `trailing` become the row's
// children. The row, a child of `parent`, is shown until the caller hides it.
QWidget *automationNoteRow(QLabel *text, QWidget *parent, QWidget *trailing = nullptr);

} // namespace ondrix
