/*
 * Holds what the companion shows and announces changes synchronously, storing each value before
 * emitting, so a slot that reads the state back sees the new one. show() writes through setMode()
 * and setBubble() and owns the single pending reset in m_clearWork, which later goes through the
 * same two setters.
 */
#include "OndrixApp/Models/Companion/CompanionState.h"

#include "OndrixApp/Services/WorkerHop.h"

#include <QPointer>

namespace ondrix {

CompanionState::CompanionState(GuiTime &time, QObject *parent) : QObject(parent), m_time(time) {}

CompanionState::~CompanionState()
{
    m_clearWork.cancel();
}

void CompanionState::setMode(const CompanionMode &mode)
{
    ONDRIX_ASSERT_GUI_THREAD();
    // A new label on a working mode counts as a change: working("Typing") to working("Clicking")
    // is signalled, done to done is not.
    if (mode == m_mode)
        return;
    m_mode = mode;
    emit modeChanged(m_mode);
}

void CompanionState::setBubble(const QString &bubble)
{
    ONDRIX_ASSERT_GUI_THREAD();
    if (bubble == m_bubble)
        return;
    m_bubble = bubble;
    emit bubbleChanged(m_bubble);
}

void CompanionState::setLevel(float level)
{
    ONDRIX_ASSERT_GUI_THREAD();
    if (level == m_level)
        return;
    m_level = level;
    emit levelChanged(m_level);
}

void CompanionState::setBubbleOnLeft(bool onLeft)
{
    ONDRIX_ASSERT_GUI_THREAD();
    if (onLeft == m_bubbleOnLeft)
        return;
    m_bubbleOnLeft = onLeft;
    emit bubbleOnLeftChanged(m_bubbleOnLeft);
}

void CompanionState::setVisible(bool visible)
{
    ONDRIX_ASSERT_GUI_THREAD();
    if (visible == m_visible)
        return;
    m_visible = visible;
    emit visibleChanged(m_visible);
}

void CompanionState::setCanCancelDictation(bool canCancel)
{
    ONDRIX_ASSERT_GUI_THREAD();
    if (canCancel == m_canCancelDictation)
        return;
    m_canCancelDictation = canCancel;
    emit canCancelDictationChanged(m_canCancelDictation);
}

void CompanionState::show(const CompanionMode &mode, const QString &bubble,
                          std::optional<double> autoClearAfter)
{
    ONDRIX_ASSERT_GUI_THREAD();
    // Cancelled even when no new delay is given, or an earlier show's reset would wipe this text.
    m_clearWork.cancel();
    m_clearWork = DelayedWork();
    setMode(mode);
    setBubble(bubble);
    if (!autoClearAfter)
        return;
    // Becomes null when the state is destroyed, so a late callback does nothing.
    QPointer<CompanionState> self(this);
    m_clearWork = m_time.runAfter(*autoClearAfter, [self] {
        if (!self)
            return;
        self->setMode(CompanionMode::idle());
        self->setBubble(QString());
    });
}

} // namespace ondrix
