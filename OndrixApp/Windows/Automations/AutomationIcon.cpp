#include "OndrixApp/Windows/Automations/AutomationIcon.h"

#include "OndrixApp/Views/Symbol.h"

#include <QPalette>
#include <QWidget>

namespace ondrix {

QString automationSymbol(const std::string &name)
{
    const QString symbol = QString::fromStdString(name);
    return Symbol::isKnown(symbol) ? symbol : QString::fromLatin1(kDefaultAutomationSymbol);
}

QIcon automationIcon(const std::string &name, const QColor &tint)
{
    return Symbol::icon(automationSymbol(name), tint);
}

QColor accentColour(const QWidget &widget)
{
    return widget.palette().color(QPalette::Highlight);
}

} // namespace ondrix
