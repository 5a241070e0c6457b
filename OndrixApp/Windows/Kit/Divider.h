#pragma once
// The thin horizontal line of the windows, named "divider": sunken between the rows of a pane,
// plain in the palette's mid tone under a header or above a footer. GUI thread only.

#include <QFrame>

namespace ondrix {

QFrame *makeDivider(QWidget *parent, QFrame::Shadow shadow = QFrame::Sunken);

} // namespace ondrix
