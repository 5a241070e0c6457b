#pragma once
// The companion's window: 360 × 150, floating above everything on every workspace, never taking
// focus, translucent, click-through unless told otherwise, carrying a CompanionView. Its
// pointer controller moves it; it is shown once and never closed. GUI thread only.

#include <QWidget>

namespace ondrix {

class CompanionState;
class CompanionView;
class GuiTime;

class CompanionPanel final : public QWidget
{
    Q_OBJECT

public:
    // `state` and `time` must outlive the panel. Starts click-through.
    CompanionPanel(CompanionState &state, GuiTime &time);
    ~CompanionPanel() override;

    CompanionView &view() const { return *m_view; }

    // Cut the window down to what the view paints (there is no compositor), or not.
    void setShaped(bool shaped);

private:
    CompanionView *m_view; // child
    bool m_shaped = false;
};

} // namespace ondrix
