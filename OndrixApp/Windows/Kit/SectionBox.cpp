#include "OndrixApp/Windows/Kit/SectionBox.h"

#include "OndrixApp/Windows/Kit/WindowText.h"

#include <QPainter>
#include <QPainterPath>

namespace ondrix {

namespace {

// The body's rounded fill.
class SectionBody final : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = palette().color(QPalette::WindowText);
        fill.setAlphaF(SectionBox::kFillOpacity);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), SectionBox::kCornerRadius, SectionBox::kCornerRadius);
        painter.fillPath(shape, fill);
    }
};

} // namespace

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
    if (!subtitle.isEmpty()) {
        QLabel *subtitleLabel = windowtext::fixedLabel(subtitle, windowtext::font(12), this);
        subtitleLabel->setObjectName(QStringLiteral("sectionSubtitle"));
        windowtext::setSecondary(*subtitleLabel);
        header->addWidget(subtitleLabel);
    }
    column->addLayout(header);

    auto *body = new SectionBody(this);
    body->setObjectName(QStringLiteral("sectionBody"));
    m_body = new QVBoxLayout(body);
    m_body->setContentsMargins(kBodyPadding, kBodyPadding, kBodyPadding, kBodyPadding);
    m_body->setSpacing(10);
    column->addWidget(body);
    setAccessibleName(title);
}

void SectionBox::add(QWidget *widget, Qt::Alignment alignment)
{
    m_body->addWidget(widget, 0, alignment);
}

} // namespace ondrix
