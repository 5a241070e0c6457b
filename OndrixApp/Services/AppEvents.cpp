/*
 * Makes the shared object on first use; the QPointer turns null when the parent deletes it.
 */
#include "OndrixApp/Services/AppEvents.h"

#include <QCoreApplication>
#include <QPointer>

namespace ondrix {

AppEvents::AppEvents(QObject *parent) : QObject(parent) {}

AppEvents *AppEvents::shared()
{
    static QPointer<AppEvents> instance;
    if (!instance)
        instance = new AppEvents(QCoreApplication::instance());
    return instance;
}

} // namespace ondrix
