#pragma once
// The icon of an automation. Its symbol name comes from the automations file, which the user and
// the agent write: a name we have no drawing for shows the icon automations get by default
// instead of an empty box. GUI thread only.

#include <QColor>
#include <QIcon>
#include <QString>
#include <string>

class QWidget;

namespace ondrix {

// The symbol an automation with no icon of its own gets.
inline constexpr const char *kDefaultAutomationSymbol = "bolt.fill";

// The symbol name shown for the stored icon `name`.
QString automationSymbol(const std::string &name);
// The icon of `name` (see automationSymbol) drawn in `tint`.
QIcon automationIcon(const std::string &name, const QColor &tint);
// The accent colour icons of automations are drawn in.
QColor accentColour(const QWidget &widget);

} // namespace ondrix
