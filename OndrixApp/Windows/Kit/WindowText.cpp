#include "OndrixApp/Windows/Kit/WindowText.h"

#include "OndrixApp/Views/FontSize.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPalette>

namespace ondrix::windowtext {

QFont font(double points, QFont::Weight weight)
{
    return sizedFont(QApplication::font(), points, weight);
}

QFont headlineFont()
{
    return font(13, QFont::DemiBold);
}

QFont titleFont()
{
    return font(20, QFont::DemiBold);
}

QFont monospacedFont(double points)
{
    QFont fixed = sizedFont(QFontDatabase::systemFont(QFontDatabase::FixedFont), points);
    fixed.setStyleHint(QFont::Monospace);
    return fixed;
}

QString fixedMarkup(const QString &text)
{
    QString html;
    qsizetype from = 0;
    while (from < text.size()) {
        const qsizetype open = text.indexOf(QLatin1Char('`'), from);
        const qsizetype close = open < 0 ? -1 : text.indexOf(QLatin1Char('`'), open + 1);
        if (close < 0) {
            html += text.mid(from).toHtmlEscaped();
            break;
        }
        html += text.mid(from, open - from).toHtmlEscaped();
        html += QStringLiteral("<code>") + text.mid(open + 1, close - open - 1).toHtmlEscaped() +
                QStringLiteral("</code>");
        from = close + 1;
    }
    // Rich text takes a line break for a space: the text's own breaks must stay breaks.
    html.replace(QLatin1Char('\n'), QStringLiteral("<br/>"));
    return html;
}

QLabel *fixedLabel(const QString &text, const QFont &labelFont, QWidget *parent)
{
    auto *label = new QLabel(fixedMarkup(text), parent);
    label->setTextFormat(Qt::RichText);
    label->setOpenExternalLinks(false);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->setWordWrap(true);
    label->setFont(labelFont);
    // Screen readers read the words, not the markup.
    label->setAccessibleName(QString(text).remove(QLatin1Char('`')));
    return label;
}

QLabel *runtimeLabel(const QString &text, const QFont &labelFont, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(labelFont);
    return label;
}

void setColour(QWidget &widget, const QColor &colour)
{
    QPalette palette = widget.palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::ButtonText, colour);
    palette.setColor(QPalette::Text, colour);
    widget.setPalette(palette);
}

void setSecondary(QWidget &widget)
{
    setColour(widget, widget.palette().color(QPalette::PlaceholderText));
}

} // namespace ondrix::windowtext
