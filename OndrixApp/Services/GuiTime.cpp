#include "OndrixApp/Services/GuiTime.h"

#include <QDebug>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <exception>

namespace ondrix {

QtGuiTime::QtGuiTime(QObject *parent) : QObject(parent) {}

double QtGuiTime::now() const
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

DelayedWork QtGuiTime::runAfter(double seconds, std::function<void()> work)
{
    // A delay comes from callers (a tool's duration): keep it within what a timer can count,
    // since converting an out-of-range double to int is undefined.
    double milliseconds = seconds * 1000.0;
    if (!(milliseconds > 0))
        milliseconds = 0;
    milliseconds = std::min(std::ceil(milliseconds), double(INT_MAX));

    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    connect(timer, &QTimer::timeout, this, [timer, work = std::move(work)] {
        timer->deleteLater();
        try {
            work();
        } catch (const std::exception &error) {
            // Nothing may leave a Qt slot by an exception; the work's owner has no one to tell.
            qWarning() << "delayed work failed:" << error.what();
        }
    });
    timer->start(int(milliseconds));
    QPointer<QTimer> guard(timer);
    return DelayedWork([guard] {
        if (guard) {
            guard->stop();
            guard->deleteLater();
        }
    });
}

} // namespace ondrix
