#include "OndrixApp/Windows/Kit/ProminentButton.h"

#include "OndrixApp/Views/Chat/PanelStyle.h"
#include "OndrixApp/Windows/Kit/WindowText.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionButton>
#include <algorithm>

namespace ondrix {

namespace {

constexpr double kCornerRadius = 6;
// Between the symbol and the words.
constexpr int kIconSpacing = 6;

// The words as shown: a doubled "&" (the escape of a literal one) is one "&".
QString shownWords(const QString &text)
{
    return QString(text).replace(QStringLiteral("&&"), QStringLiteral("&"));
}

} // namespace

ProminentButton::ProminentButton(const QString &text, Size size, QWidget *parent)
    : QPushButton(text, parent)
{
    // Not a dialog's default button: Return in a text field beside it must not press it.
    setAutoDefault(false);
    setAttribute(Qt::WA_Hover);
    if (size == Size::large) {
        setFont(windowtext::font(13, QFont::Medium));
        setMinimumHeight(32);
    }
}

QColor ProminentButton::fillColour() const
{
    const QPalette &colours = palette();
    // The style's own look of a disabled filled button is a paler accent, which reads as
    // enabled: disabled, the button takes the neutral fill of a control that does nothing.
    if (!isEnabled())
        return panelstyle::withAlpha(colours.color(QPalette::Active, QPalette::WindowText), 0.10);
    QColor fill = colours.color(QPalette::Active, QPalette::Highlight);
    if (isDown())
        return fill.darker(118);
    if (underMouse())
        return fill.lighter(108);
    return fill;
}

QColor ProminentButton::textColour() const
{
    const QPalette &colours = palette();
    if (!isEnabled())
        return panelstyle::withAlpha(colours.color(QPalette::Active, QPalette::WindowText), 0.38);
    return colours.color(QPalette::Active, QPalette::HighlightedText);
}

QSize ProminentButton::sizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    // A pixel to spare each side: the words' width is rounded.
    int width = metrics.horizontalAdvance(shownWords(text())) + 2 * kHorizontalPadding + 2;
    if (!icon().isNull())
        width += iconSize().width() + kIconSpacing;
    const int height =
        std::max({QPushButton::sizeHint().height(), metrics.height() + 10, minimumHeight()});
    return {width, height};
}

QSize ProminentButton::minimumSizeHint() const
{
    return sizeHint();
}

void ProminentButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius,
                         kCornerRadius);
    painter.fillPath(shape, fillColour());
    if (hasFocus() && isEnabled()) {
        painter.setPen(
            QPen(palette().color(QPalette::Active, QPalette::Highlight).darker(140), 1.5));
        painter.drawPath(shape);
    }

    // The symbol and the words, centred together, never nearer an edge than the padding.
    const QRect inner = rect().adjusted(kHorizontalPadding, 0, -kHorizontalPadding, 0);
    const QFontMetrics metrics = fontMetrics();
    const bool hasIcon = !icon().isNull();
    const QSize symbol = hasIcon ? iconSize() : QSize();
    const QString words = shownWords(text());
    const int wordsWidth = metrics.horizontalAdvance(words);
    const int whole = wordsWidth + (hasIcon ? symbol.width() + kIconSpacing : 0);
    int left = inner.left() + std::max(0, (inner.width() - whole) / 2);
    if (hasIcon) {
        const QRect iconRect(left, (height() - symbol.height()) / 2, symbol.width(),
                             symbol.height());
        icon().paint(&painter, iconRect, Qt::AlignCenter,
                     isEnabled() ? QIcon::Normal : QIcon::Disabled);
        left += symbol.width() + kIconSpacing;
    }
    painter.setPen(textColour());
    const QRect area(left, 0, std::max(0, inner.right() + 1 - left), height());
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
                     wordsWidth <= area.width()
                         ? words
                         : metrics.elidedText(words, Qt::ElideRight, area.width()));
}

} // namespace ondrix
