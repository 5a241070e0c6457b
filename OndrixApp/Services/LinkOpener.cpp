#include "OndrixApp/Services/LinkOpener.h"

#include "OndrixApp/Services/SignInLink.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QMetaObject>
#include <QString>
#include <QUrl>

namespace ondrix {

LinkOpener browserLinkOpener()
{
    return [](const URL &url) {
        QCoreApplication *application = QCoreApplication::instance();
        if (!application || !isWebLink(url))
            return;
        const QUrl link(QString::fromStdString(url.string()), QUrl::StrictMode);
        QMetaObject::invokeMethod(
            application, [link] { QDesktopServices::openUrl(link); }, Qt::QueuedConnection);
    };
}

} // namespace ondrix
