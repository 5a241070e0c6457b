#pragma once
// Bringing one of our windows to the front. GUI thread only.

class QWidget;

namespace ondrix {

// Shows and raises `window`; it takes the keyboard only when `takeFocus` is set. A window shown
// because of another program (a link, a background task) leaves the keyboard to the application
// the user is typing in.
void presentWindow(QWidget &window, bool takeFocus);

} // namespace ondrix
