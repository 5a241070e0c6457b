/*
 * Lays out a header and a filled body in one outer column, whose bottom margin makes the gap to
 * the next box. The constructor builds everything and keeps the body's layout in m_body, to which
 * add() later appends.
 */
#include "OndrixApp/Windows/Kit/SectionBox.h"

#include "OndrixApp/Views/RoundedFill.h"
#include "OndrixApp/Windows/Kit/WindowText.h"

namespace ondrix {

SectionBox::SectionBox(const QString &title, const QString &subtitle, QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, kSpaceBelow);
    column->setSpacing(10);

    auto *header = new QVBoxLayout();
    header->setSpacing(2);
    QLabel *titleLabel = windowtext::fixedLabel(title, windowtext::headlineFont(), this);
    titleLabel->setObjectName(QStringLiteral("sectionTitle"));
    header->addWidget(titleLabel);
    // An empty subtitle creates no label at all, so neither a blank row nor the header's spacing
    // appears.
    if (!subtitle.isEmpty()) {
        QLabel *subtitleLabel = windowtext::fixedLabel(subtitle, windowtext::font(12), this);
        subtitleLabel->setObjectName(QStringLiteral("sectionSubtitle"));
        windowtext::setSecondary(*subtitleLabel);
        header->addWidget(subtitleLabel);
    }
    column->addLayout(header);

    auto *body = new RoundedFill(kCornerRadius, QPalette::WindowText, kFillOpacity, this);
    body->setObjectName(QStringLiteral("sectionBody"));
    m_body = new QVBoxLayout(body);
    m_body->setContentsMargins(kBodyPadding, kBodyPadding, kBodyPadding, kBodyPadding);
    m_body->setSpacing(10);
    column->addWidget(body);
    setAccessibleName(title);
}

void SectionBox::add(QWidget *widget, Qt::Alignment alignment)
{
    // The layout hands the widget to the body as its parent, which then deletes it.
    m_body->addWidget(widget, 0, alignment);
}

} // namespace ondrix
