#include "OndrixApp/Windows/Kit/ProminentButton.h"

#include "OndrixApp/Views/Chat/PanelStyle.h"
#include "OndrixApp/Windows/Kit/WindowText.h"

#include <QPalette>

namespace ondrix {

ProminentButton::ProminentButton(const QString &text, Size size, QWidget *parent)
    : QPushButton(text, parent)
{
    QPalette prominent = palette();
    prominent.setColor(QPalette::Button, prominent.color(QPalette::Highlight));
    prominent.setColor(QPalette::ButtonText, prominent.color(QPalette::HighlightedText));
    // Disabled, the fill fades, so that the button does not look pressable.
    prominent.setColor(
        QPalette::Disabled, QPalette::Button,
        panelstyle::withAlpha(prominent.color(QPalette::Active, QPalette::Button), 0.35));
    prominent.setColor(
        QPalette::Disabled, QPalette::ButtonText,
        panelstyle::withAlpha(prominent.color(QPalette::Active, QPalette::ButtonText), 0.75));
    setPalette(prominent);
    // Not a dialog's default button: Return in a text field beside it must not press it.
    setAutoDefault(false);
    if (size == Size::large) {
        setFont(windowtext::font(13, QFont::Medium));
        setMinimumHeight(32);
    }
}

} // namespace ondrix
