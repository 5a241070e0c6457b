#pragma once
// A control's help tip, and its name for assistive tools (a screen reader, or an automation tool
// reading the accessibility bus): a button that shows only an icon is named by its tip, so that a
// person who cannot see the icon can tell it apart and a tool can press it by name; a button that
// shows words keeps them as its name, the tip its description. GUI thread only.

class QAbstractButton;
class QString;

namespace ondrix {

// Sets `button`'s tip to `help`, and its accessible name to `help` as well when it shows no text
// at this moment (set the text first).
void setHelpTip(QAbstractButton &button, const QString &help);

} // namespace ondrix
