#pragma once
// The texts of the application windows. Fixed texts (the windows' own words) render their inline
// markup: a back-quoted part shows as code in a monospaced font. Texts made at run time (status
// lines, names, model ids, shortcuts) are shown exactly as they are, never read as markup, and
// only as much of them as a label can show: a text from a file or a tool can be of any length and
// have no place to break. GUI thread only.

#include <QFont>
#include <QLabel>
#include <QString>
#include <QWidget>
#include <string_view>

class QPlainTextEdit;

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
// The most characters (user-perceived) a label shows of a text made at run time, and the most a
// one-line row shows before it elides: more than any window shows, few enough to measure at once.
inline constexpr qsizetype kMostShownCharacters = 10000;
inline constexpr qsizetype kMostLineCharacters = 1000;
// A run of characters with no place to break that is longer than this breaks between any two of
// its characters, so that a link or a path wraps rather than widen its window.
inline constexpr qsizetype kLongestUnbrokenRun = 20;

// What a label shows of `text`: its first `most` characters, followed by "…" when there are more,
// with a break opportunity (a zero-width space) between the characters of every run longer than
// kLongestUnbrokenRun. Reads no more of `text` than it keeps, whatever its length; the text itself
// is left as it is.
QString shownText(QStringView text, qsizetype most = kMostShownCharacters);
QString shownText(std::string_view utf8, qsizetype most = kMostShownCharacters);
// What a one-line row shows of `text` before it elides it to its width: its first `most`
// characters, followed by "…" when there are more, line breaks shown as spaces.
QString shownLine(QStringView text, qsizetype most = kMostLineCharacters);
QString shownLine(std::string_view utf8, qsizetype most = kMostLineCharacters);
// The same for a row that elides the middle of its text: the first and the last `most` / 2
// characters, "…" between them when anything was left out.
QString shownLineKeepingEnd(std::string_view utf8, qsizetype most = kMostLineCharacters);

// A wrapping label of a text made at run time, shown as plain text (shownText of it).
QLabel *runtimeLabel(const QString &text, const QFont &font, QWidget *parent);
// Shows `text` in `label` as runtimeLabel does.
void setRuntimeText(QLabel &label, const QString &text);

// What fits of `text` in `area` wrapped at word boundaries in `font`: all of it when it fits,
// else its longest beginning of whole characters that fits followed by "…" (at least the "…").
QString fittedText(const QString &text, const QFont &font, QSize area);
// Shows `placeholder` over the empty `editor` as fittedText of it for the editor's view, cut
// again whenever the editor's size or font changes: the editor draws its placeholder wrapped and
// clipped at its bottom, with no sign of what is left out. Assistive tools read it whole.
void setFittedPlaceholder(QPlainTextEdit &editor, const QString &placeholder);

// Draws `widget`'s text in the secondary style (the palette's placeholder colour).
void setSecondary(QWidget &widget);
// Draws `widget`'s text in `colour`.
void setColour(QWidget &widget, const QColor &colour);

} // namespace ondrix::windowtext
