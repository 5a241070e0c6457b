#pragma once
// The texts of the application windows. Fixed texts (the windows' own words) render their inline
// markup: a back-quoted part shows as code in a monospaced font. Texts made at run time (status
// lines, names, model ids, shortcuts) are shown exactly as they are, never read as markup.
// GUI thread only.

#include <QFont>
#include <QLabel>
#include <QString>
#include <QWidget>

namespace ondrix::windowtext {

// The application's font at `points` (see sizedFont) in `weight`.
QFont font(double points, QFont::Weight weight = QFont::Normal);
// The headline of a section or a row: 13 points, semibold.
QFont headlineFont();
// The title of a window's content: 20 points, semibold.
QFont titleFont();
// The system's fixed-width font at `points`: paths, identifiers, shortcuts.
QFont monospacedFont(double points);

// `text` as rich text: HTML special characters escaped, each back-quoted part in a monospaced
// <code> span without its quotes, line breaks kept; an unpaired back quote stays as it is.
QString fixedMarkup(const QString &text);

// A wrapping label of a fixed text, its markup rendered; links in it are not followed.
QLabel *fixedLabel(const QString &text, const QFont &font, QWidget *parent);
// A wrapping label of a text made at run time, shown as plain text.
QLabel *runtimeLabel(const QString &text, const QFont &font, QWidget *parent);

// Draws `widget`'s text in the secondary style (the palette's placeholder colour).
void setSecondary(QWidget &widget);
// Draws `widget`'s text in `colour`.
void setColour(QWidget &widget, const QColor &colour);

} // namespace ondrix::windowtext
