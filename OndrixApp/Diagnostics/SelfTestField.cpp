#include "OndrixApp/Diagnostics/SelfTestField.h"

#include "OndrixApp/Diagnostics/SelfTestBox.h"

#include <QLineEdit>
#include <QVBoxLayout>

namespace ondrix {

SelfTestField::SelfTestField(SelfTestBox &box, QWidget *parent)
    : QWidget(parent), m_field(new QLineEdit(this))
{
    // The layout keeps the style's own margins: the standard inset.
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_field);

    m_field->setEchoMode(QLineEdit::Password);
    m_field->setPlaceholderText(QStringLiteral("key"));
    m_field->setAccessibleName(QStringLiteral("key"));
    m_field->setText(box.value());
    connect(m_field, &QLineEdit::textChanged, &box, &SelfTestBox::setValue);
    connect(&box, &SelfTestBox::valueChanged, m_field, [this](const QString &value) {
        if (m_field->text() != value)
            m_field->setText(value);
    });
}

} // namespace ondrix
