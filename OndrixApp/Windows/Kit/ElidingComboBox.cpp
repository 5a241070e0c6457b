#include "OndrixApp/Windows/Kit/ElidingComboBox.h"

#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <algorithm>

namespace ondrix {

namespace {

// The room the style gives the label's text: its field, less the icon and the pixel it keeps on
// either side.
int textRoom(const QStyleOptionComboBox &option, const QComboBox &box)
{
    const QRect field = box.style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                    QStyle::SC_ComboBoxEditField, &box);
    int room = field.width() - 2;
    if (!option.currentIcon.isNull())
        room -= option.iconSize.width() + 4;
    return std::max(0, room);
}

} // namespace

ElidingComboBox::ElidingComboBox(QWidget *parent) : QComboBox(parent)
{
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
}

QString ElidingComboBox::shownText() const
{
    QStyleOptionComboBox option;
    initStyleOption(&option);
    return option.fontMetrics.elidedText(option.currentText, Qt::ElideRight,
                                         textRoom(option, *this));
}

void ElidingComboBox::paintEvent(QPaintEvent *)
{
    // QComboBox's own drawing, with the label's text cut to its room.
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    if (currentIndex() < 0 && !placeholderText().isEmpty()) {
        option.palette.setBrush(QPalette::ButtonText, option.palette.placeholderText());
        option.currentText = placeholderText();
    }
    option.currentText =
        option.fontMetrics.elidedText(option.currentText, Qt::ElideRight, textRoom(option, *this));
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

} // namespace ondrix
