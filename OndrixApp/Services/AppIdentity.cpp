#include "OndrixApp/Services/AppIdentity.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QString>

namespace ondrix {

void AppIdentity::apply()
{
    // Qt takes the class part of WM_CLASS from the application name.
    QCoreApplication::setApplicationName(QString::fromLatin1(kID));
    QGuiApplication::setDesktopFileName(QString::fromLatin1(kID));
}

} // namespace ondrix
