#pragma once
// The ask panel's type and colours, shared by its regions and rows: the system font at a size in
// points (one point is one logical pixel, like every measure of the panel), and the text colour
// at the strengths the panel uses for secondary and tertiary text. GUI thread only.
//
// Every font of the panel gets its size from sizedFont (OndrixApp/Views/FontSize.h), the one unit
// of the application's text sizes.

#include "OndrixApp/Views/FontSize.h"

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

class QLabel;
class QWidget;

namespace ondrix::panelstyle {

using ::ondrix::sizedFont;

// The application's font at `points`, in `weight`.
QFont systemFont(double points, QFont::Weight weight = QFont::Normal);

// The system's fixed-pitch font at `points`, for code.
QFont monospacedFont(double points);

// `colour` at `opacity` times its own opacity.
QColor withAlpha(QColor colour, double opacity);

// The window text colour of `palette`, secondary (labels beside the main text) and tertiary
// (headings of the example requests).
QColor secondary(const QPalette &palette);
QColor tertiary(const QPalette &palette);
// The accent colour (the palette's highlight).
QColor accent(const QPalette &palette);
// The green of a finished tool and the orange of warnings and errors.
QColor green();
QColor orange();

// Sets the window text colour of `widget` (a label, a button) to `colour`.
void setTextColour(QWidget &widget, const QColor &colour);

// A label that shows outside text as plain text, to be neither selected nor followed, in `font`
// and, when valid, `colour` (else the palette's).
QLabel *plainLabel(const QString &text, const QFont &font, QWidget *parent,
                   const QColor &colour = QColor());

// A text as a button or menu entry shows it: "&" escaped, since they read it as a mnemonic.
QString mnemonicFree(QString text);

} // namespace ondrix::panelstyle
