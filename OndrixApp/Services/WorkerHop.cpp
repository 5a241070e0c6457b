#include "OndrixApp/Services/WorkerHop.h"

#include <QPointer>

namespace ondrix {

namespace {

// The hop's work waits (on the network, the keyring, the desktop) far more than it computes: the
// threads are sized for work that waits, so a few hops that hang leave room for the others.
constexpr int kHopThreads = 32;

} // namespace

QThreadPool &hopThreads()
{
    ONDRIX_ASSERT_GUI_THREAD();
    // A child of the application: its destruction waits for the work still running, as the
    // application's own end does for Qt's pool.
    static QPointer<QThreadPool> threads;
    if (!threads) {
        threads = new QThreadPool(QCoreApplication::instance());
        threads->setObjectName(QStringLiteral("Ondrix hop"));
        threads->setMaxThreadCount(kHopThreads);
    }
    return *threads;
}

} // namespace ondrix
