/*
 * Builds the fonts, colours and labels of the panel from the application's font and a given
 * palette, with fixed values for green and orange. The functions keep no state, so a colour taken
 * from a palette must be fetched again when that palette changes.
 */
#include "OndrixApp/Views/Chat/PanelStyle.h"

#include <QApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QWidget>

namespace ondrix::panelstyle {

QFont systemFont(double points, QFont::Weight weight)
{
    return sizedFont(QApplication::font(), points, weight);
}

QFont monospacedFont(double points)
{
    return sizedFont(QFontDatabase::systemFont(QFontDatabase::FixedFont), points);
}

QColor withAlpha(QColor colour, double opacity)
{
    // Scales the existing alpha rather than replacing it: 0.5 at opacity 0.55 gives 0.275.
    colour.setAlphaF(static_cast<float>(colour.alphaF() * opacity));
    return colour;
}

QColor secondary(const QPalette &palette)
{
    return withAlpha(palette.color(QPalette::WindowText), 0.55);
}

QColor tertiary(const QPalette &palette)
{
    return withAlpha(palette.color(QPalette::WindowText), 0.35);
}

QColor accent(const QPalette &palette)
{
    return palette.color(QPalette::Highlight);
}

QColor green()
{
    return QColor(52, 199, 89);
}

QColor orange()
{
    return QColor(255, 149, 0);
}

void setTextColour(QWidget &widget, const QColor &colour)
{
    QPalette palette = widget.palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::ButtonText, colour);
    palette.setColor(QPalette::Text, colour);
    widget.setPalette(palette);
}

QLabel *plainLabel(const QString &text, const QFont &font, QWidget *parent, const QColor &colour)
{
    auto *label = new QLabel(text, parent);
    // QLabel's default format would detect markup and render it as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->setFont(font);
    if (colour.isValid())
        setTextColour(*label, colour);
    return label;
}

QString mnemonicFree(QString text)
{
    // Apply only once: "a & b" becomes "a && b", but a second pass would give "a &&&& b".
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace ondrix::panelstyle
