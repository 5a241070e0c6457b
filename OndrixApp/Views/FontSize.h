#pragma once
// The one unit of every text size in the application: sizes are given in points as the
// interface describes them, and one point is one logical pixel, like every other measure of our
// windows. A size set as a Qt point size would be scaled by the screen's dots per inch (13
// points are 17 pixels at 96 dpi) and stand out from the rest, so every font gets its size here.

#include <QFont>

namespace ondrix {

// `font` at `points` logical pixels, rounded to whole pixels (17.5 gives 18); its weight kept.
QFont sizedFont(QFont font, double points);

// The same in `weight`.
QFont sizedFont(QFont font, double points, QFont::Weight weight);

} // namespace ondrix
