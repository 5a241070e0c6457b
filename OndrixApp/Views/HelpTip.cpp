#include "OndrixApp/Views/HelpTip.h"

#include <QAbstractButton>
#include <QString>

namespace ondrix {

void setHelpTip(QAbstractButton &button, const QString &help)
{
    button.setToolTip(help);
    // Qt names a button by its text and never by its tip: without text it has no name at all.
    if (button.text().isEmpty())
        button.setAccessibleName(help);
}

} // namespace ondrix
