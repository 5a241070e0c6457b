#pragma once
// The companion's orb in its 40 × 40 cell: a breathing halo, a turning spinner while the
// assistant thinks or works, and a glowing core whose colour and size tell the mode (and, while
// listening, the microphone level). It follows its CompanionState and animates 60 times a
// second while it is shown, repainting only its own cell. Animations are functions of the GUI
// time, so the orb can be drawn as it looks at any moment. GUI thread only.

#include "OndrixApp/Companion/CompanionAnimation.h"
#include "OndrixApp/Companion/CompanionMode.h"

#include <QColor>
#include <QWidget>

namespace ondrix {

class CompanionState;
class GuiTime;

class OrbView final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kSize = 40;

    // `state` and `time` must outlive the view.
    OrbView(CompanionState &state, const GuiTime &time, QWidget *parent = nullptr);
    ~OrbView() override;

    // The colour of every layer of the orb in `mode`.
    static QColor tint(const CompanionMode &mode);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // What a mode looks like; mode changes blend from one look to the next.
    struct Look
    {
        QColor tint;
        double coreDiameter = 12;
        double haloOpacity = 0.35;
        double spinnerOpacity = 0;
    };

    // What a frame shows, in steps too small to see: frames that would look the same as the
    // last one painted are not painted (the halo breathes slowly; most frames of an idle orb
    // change it by less than a quarter point).
    struct Frame
    {
        long halo = 0;    // quarter points of the halo's radius
        long spinner = 0; // degrees of the spinner's turn; -1 without a spinner
        bool settled = false;

        friend bool operator==(const Frame &, const Frame &) = default;
    };

    static Look lookOf(const CompanionMode &mode);
    Frame frameAt(double now) const;
    double pulseAt(double now) const;
    double turnAt(double now) const;
    Look lookAt(double now) const;
    double coreScaleAt(double now) const;
    double targetCoreScale() const;
    void modeChanged();
    void levelChanged();

    CompanionState &m_state;
    const GuiTime &m_time;
    double m_startedAt;
    Look m_fromLook;
    Look m_toLook;
    double m_lookChangedAt;
    // The core scale moves on a spring when the level changes and eases when the mode does.
    bool m_scaleOnSpring = false;
    companion::Spring m_scaleSpring;
    double m_scaleFrom = 1;
    double m_scaleTo = 1;
    double m_scaleChangedAt;
    Frame m_painted;
};

} // namespace ondrix
