#pragma once
// The views' one 60 Hz timer (16 ms, precise): the pointer controller's tick, the animations of
// the orb and the overlays and the transcript's frames while an answer streams all run on its
// firing, so a frame costs the GUI thread one wake-up however many things move. It runs only while
// something is subscribed. GUI thread only.

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <vector>

namespace ondrix {

class FrameTimer final : public QObject
{
public:
    static constexpr int kIntervalMs = 16;

    // Calls `frame` on every firing, in the order of subscription, until `receiver` unsubscribes
    // or is destroyed. A receiver subscribed again replaces its earlier call. The timer belongs
    // to the application and is made at the first subscription.
    static void subscribe(QObject *receiver, std::function<void()> frame);
    static void unsubscribe(QObject *receiver);
    // Whether `receiver` is called on every firing now.
    static bool isSubscribed(const QObject *receiver);

private:
    explicit FrameTimer(QObject *parent);
    static QPointer<FrameTimer> &instance();
    bool hasSubscriber(const QObject *receiver) const;
    void fire();

    struct Subscriber
    {
        QPointer<QObject> receiver;
        std::function<void()> frame;
    };

    QTimer m_timer;
    std::vector<Subscriber> m_subscribers;
};

} // namespace ondrix
