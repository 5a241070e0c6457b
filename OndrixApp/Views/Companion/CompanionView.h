#pragma once
// What the companion panel shows, 360 × 150: the orb in the top corner nearest the pointer and,
// while there is a bubble text, a speech bubble opening towards the screen's inside, with a
// Cancel button while a dictation can be discarded. The whole view is transparent (it paints
// nothing and its animations stop) while the user has the companion hidden and no dictation can
// be discarded. Follows its CompanionState. GUI thread only.

#include <QRegion>
#include <QWidget>

class QPushButton;

namespace ondrix {

class CompanionState;
class GuiTime;
class OrbView;
class ServerPictures;

class CompanionView final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kWidth = 360;
    static constexpr int kHeight = 150;

    // `state` and `time` must outlive the view.
    CompanionView(CompanionState &state, GuiTime &time, QWidget *parent = nullptr);
    ~CompanionView() override;

    // What the view paints, in its own coordinates: the orb with its halo at its largest and the
    // bubble's body; empty while the view is transparent.
    QRegion paintedRegion() const;

    // Where the orb keeps its resting pictures at the display server (see OrbView).
    void setServerPictures(ServerPictures *pictures);

signals:
    void paintedRegionChanged();

private:
    class Bubble;

    void relayout();

    CompanionState &m_state;
    OrbView *m_orb;   // child
    Bubble *m_bubble; // child
    QRegion m_painted;
};

} // namespace ondrix
