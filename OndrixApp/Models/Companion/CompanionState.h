#pragma once
// The companion's observable state: its mode and speech bubble, the microphone level, which side
// the bubble opens to, whether the user wants it shown, and whether a dictation can still be
// discarded (with the action that discards it). The chat, dictation and the application write
// it; the companion's views and its pointer controller follow the change signals. Each setter
// signals only when the value changes. GUI thread only: its public members defined out of line
// assert it in Debug builds.

#include "OndrixApp/Models/Companion/CompanionMode.h"
#include "OndrixApp/Services/GuiTime.h"

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace ondrix {

class CompanionState final : public QObject
{
    Q_OBJECT

public:
    // `time` schedules the automatic resets; it must outlive this object.
    explicit CompanionState(GuiTime &time, QObject *parent = nullptr);
    ~CompanionState() override;

    const CompanionMode &mode() const { return m_mode; }
    void setMode(const CompanionMode &mode);

    // Speech-bubble text; an empty text hides the bubble.
    const QString &bubble() const { return m_bubble; }
    void setBubble(const QString &bubble);

    // Microphone level while listening, 0 to 1.
    float level() const { return m_level; }
    void setLevel(float level);

    // The bubble is drawn left of the orb (near the right screen edge).
    bool bubbleOnLeft() const { return m_bubbleOnLeft; }
    void setBubbleOnLeft(bool onLeft);

    // The user wants the companion shown.
    bool visible() const { return m_visible; }
    void setVisible(bool visible);

    // A dictation is running or finishing and can still be discarded.
    bool canCancelDictation() const { return m_canCancelDictation; }
    void setCanCancelDictation(bool canCancel);

    // Discards the running dictation; installed by the dictation controller. Not published.
    const std::function<void()> &cancelDictation() const { return m_cancelDictation; }
    void setCancelDictation(std::function<void()> action) { m_cancelDictation = std::move(action); }

    // The pending automatic reset of mode and bubble, if any. Writers that set the mode directly
    // and must not be reset cancel it themselves.
    const DelayedWork &clearWork() const { return m_clearWork; }

    // Cancels a pending automatic reset, sets the mode, then the bubble. With `autoClearAfter`
    // (seconds), mode and bubble go back to idle and empty that much later, whatever they are
    // then, unless another show() comes first.
    void show(const CompanionMode &mode, const QString &bubble,
              std::optional<double> autoClearAfter = std::nullopt);

signals:
    void modeChanged(const ondrix::CompanionMode &mode);
    void bubbleChanged(const QString &bubble);
    void levelChanged(float level);
    void bubbleOnLeftChanged(bool onLeft);
    void visibleChanged(bool visible);
    void canCancelDictationChanged(bool canCancel);

private:
    GuiTime &m_time;
    CompanionMode m_mode;
    QString m_bubble;
    float m_level = 0;
    bool m_bubbleOnLeft = false;
    bool m_visible = true;
    bool m_canCancelDictation = false;
    std::function<void()> m_cancelDictation;
    DelayedWork m_clearWork;
};

} // namespace ondrix
