#pragma once
// The GUI thread's time: what time it is, and work to run there later that can be called off.
// Delayed resets, overlays that close themselves and animations read time through it, so tests
// can replace it with virtual time and step through seconds at once.
// GUI thread only: `now` may be read anywhere on it, work runs on it.

#include <QObject>
#include <functional>
#include <memory>
#include <utility>

namespace ondrix {

// A handle on work scheduled for later. Copies share the work; an empty handle stands for none.
class DelayedWork final
{
public:
    DelayedWork() = default;
    // `cancel` keeps the scheduled work from running; it is called at most once.
    explicit DelayedWork(std::function<void()> cancel)
        : m_cancel(std::make_shared<std::function<void()>>(std::move(cancel)))
    {}

    // Keeps the work from running if it has not run yet; harmless after it ran, and when empty.
    void cancel() const
    {
        if (m_cancel && *m_cancel)
            std::exchange(*m_cancel, {})();
    }

    // Whether the handle stands for scheduled work (run, pending or cancelled).
    explicit operator bool() const { return m_cancel != nullptr; }

private:
    std::shared_ptr<std::function<void()>> m_cancel;
};

class GuiTime
{
public:
    virtual ~GuiTime() = default;

    // Seconds on a clock that never goes back; only differences mean anything.
    virtual double now() const = 0;

    // Runs `work` on the GUI thread `seconds` from now (at once-ish when not positive). Work that
    // has not run when this object goes away never runs.
    virtual DelayedWork runAfter(double seconds, std::function<void()> work) = 0;
};

// Real time: the steady clock, and precise single-shot timers.
class QtGuiTime final : public QObject, public GuiTime
{
public:
    explicit QtGuiTime(QObject *parent = nullptr);

    double now() const override;
    DelayedWork runAfter(double seconds, std::function<void()> work) override;
};

} // namespace ondrix
