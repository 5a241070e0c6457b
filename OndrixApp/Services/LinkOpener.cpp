#include "OndrixApp/Services/LinkOpener.h"

#include "OndrixApp/Services/SignInLink.h"
#include "OndrixApp/Services/WorkerHop.h"

#include <QCoreApplication>
#include <QDesktopServices>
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
        postToGuiThread(application, [link] { QDesktopServices::openUrl(link); });
    };
}

} // namespace ondrix
