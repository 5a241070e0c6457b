#include "OndrixApp/Windows/Kit/LinkButton.h"

#include <QPalette>

namespace ondrix {

LinkButton::LinkButton(const QString &text, std::string address, QWidget *parent, LinkOpener opener)
    : QPushButton(text, parent), m_address(std::move(address)),
      m_opener(opener ? std::move(opener) : browserLinkOpener())
{
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    // A link shows its words in the link colour, not a button's frame and padding.
    setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0px; text-align: left; "
                                 "color: %1; }")
                      .arg(palette().color(QPalette::Link).name()));
    connect(this, &QPushButton::clicked, this, [this] {
        if (std::optional<URL> url = URL::parse(m_address))
            m_opener(*url);
    });
}

} // namespace ondrix
