/*
 * Runs the calls of all subscribers from one shared timer, held in a static pointer that turns
 * null once the application has destroyed it. Subscribing creates the timer if needed and starts
 * it; it stops when the list empties, either in unsubscribe() or at the end of a firing.
 */
#include "OndrixApp/Views/FrameTimer.h"

#include <QCoreApplication>
#include <algorithm>

namespace ondrix {

QPointer<FrameTimer> &FrameTimer::instance()
{
    static QPointer<FrameTimer> timer;
    return timer;
}

FrameTimer::FrameTimer(QObject *parent) : QObject(parent)
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(kIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &FrameTimer::fire);
}

void FrameTimer::subscribe(QObject *receiver, std::function<void()> frame)
{
    QPointer<FrameTimer> &timer = instance();
    if (!timer)
        timer = new FrameTimer(QCoreApplication::instance());
    std::vector<Subscriber> &subscribers = timer->m_subscribers;
    const auto found =
        std::find_if(subscribers.begin(), subscribers.end(),
                     [receiver](const Subscriber &entry) { return entry.receiver == receiver; });
    // Replacing in place keeps the receiver's turn in the order.
    if (found != subscribers.end())
        found->frame = std::move(frame);
    else
        subscribers.push_back({receiver, std::move(frame)});
    if (!timer->m_timer.isActive())
        timer->m_timer.start();
}

void FrameTimer::unsubscribe(QObject *receiver)
{
    FrameTimer *timer = instance();
    if (!timer)
        return;
    // Entries of destroyed receivers go too, so they can't keep the timer running.
    std::erase_if(timer->m_subscribers, [receiver](const Subscriber &entry) {
        return !entry.receiver || entry.receiver == receiver;
    });
    if (timer->m_subscribers.empty())
        timer->m_timer.stop();
}

bool FrameTimer::isSubscribed(const QObject *receiver)
{
    const FrameTimer *timer = instance();
    return timer && timer->hasSubscriber(receiver);
}

bool FrameTimer::hasSubscriber(const QObject *receiver) const
{
    return std::any_of(m_subscribers.begin(), m_subscribers.end(),
                       [receiver](const Subscriber &entry) { return entry.receiver == receiver; });
}

void FrameTimer::fire()
{
    // A copy: a call may subscribe or unsubscribe. Receivers gone meanwhile are skipped.
    const std::vector<Subscriber> subscribers = m_subscribers;
    for (const Subscriber &entry : subscribers) {
        // Checked against the live list, so a receiver unsubscribed by an earlier call of this
        // firing is skipped; one added during it waits for the next.
        if (entry.receiver && hasSubscriber(entry.receiver))
            entry.frame();
    }
    // Receivers destroyed without unsubscribing are dropped here.
    std::erase_if(m_subscribers, [](const Subscriber &entry) { return !entry.receiver; });
    if (m_subscribers.empty())
        m_timer.stop();
}

} // namespace ondrix
